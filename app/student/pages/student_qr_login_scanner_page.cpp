#include "student/pages/student_qr_login_scanner_page.h"

using namespace Qt::StringLiterals;

StudentQrLoginScannerPage::StudentQrLoginScannerPage()
    : PlaceholderPage(u"مسح QR الطالب"_s, u"هذه الصفحة غير متوفرة بعد."_s)
{
    setObjectName(u"studentQrLoginScannerPage"_s);
}
