#pragma once

#include "pages/placeholder_page.h"
#include "student/utils/student_qr_credentials.h"

// Reads a student's QR card; popped with a StudentQrCredentials value, or with none when the user
// leaves it.
class StudentQrLoginScannerPage : public PlaceholderPage
{
    Q_OBJECT
public:
    StudentQrLoginScannerPage();
};
