#pragma once

#include "pages/placeholder_page.h"

class TermsPage : public PlaceholderPage
{
    Q_OBJECT
public:
    TermsPage();
};
