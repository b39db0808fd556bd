#pragma once

#include "pages/placeholder_page.h"

#include <QMetaType>
#include <QString>

// The user name and password read from a student's account card.
struct StudentQrCredentials
{
    QString username;
    QString password;
};

Q_DECLARE_METATYPE(StudentQrCredentials)

// Reads a student's QR card; popped with a StudentQrCredentials value, or with none when the user
// leaves it.
class StudentQrLoginScannerPage : public PlaceholderPage
{
    Q_OBJECT
public:
    StudentQrLoginScannerPage();
};
