#include "pages/terms_page.h"

using namespace Qt::StringLiterals;

TermsPage::TermsPage()
    : PlaceholderPage(u"الشروط والأحكام"_s, u"هذه الصفحة غير متوفرة بعد."_s)
{
    setObjectName(u"termsPage"_s);
}
