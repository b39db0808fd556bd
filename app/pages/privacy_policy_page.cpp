#include "pages/privacy_policy_page.h"

using namespace Qt::StringLiterals;

PrivacyPolicyPage::PrivacyPolicyPage()
    : PlaceholderPage(u"سياسة الخصوصية"_s, u"هذه الصفحة غير متوفرة بعد."_s)
{
    setObjectName(u"privacyPolicyPage"_s);
}
