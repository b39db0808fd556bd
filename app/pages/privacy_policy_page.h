#pragma once

#include "pages/legal_page.h"

// The privacy policy: fixed text, read only.
class PrivacyPolicyPage : public LegalPage
{
    Q_OBJECT
public:
    PrivacyPolicyPage();
};
