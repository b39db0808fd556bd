#pragma once

#include "pages/legal_page.h"

// The terms of use: fixed text, read only.
class TermsPage : public LegalPage
{
    Q_OBJECT
public:
    TermsPage();
};
