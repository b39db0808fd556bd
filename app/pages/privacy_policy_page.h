#pragma once

#include "pages/placeholder_page.h"

class PrivacyPolicyPage : public PlaceholderPage
{
    Q_OBJECT
public:
    PrivacyPolicyPage();
};
