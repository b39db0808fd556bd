#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// The user name and password printed in the QR code of a student's account card:
// "DOVRANE_STUDENT_LOGIN_V1:" followed by the compact JSON {"u":…,"p":…} in Base64url without
// padding. Cards already printed carry this text, so the reader takes exactly what the writer
// writes.
struct StudentQrCredentials
{
    QString username;
    QString password;

    static inline const QString marker = QStringLiteral("DOVRANE_STUDENT_LOGIN_V1:");

    // The card's text: the user name trimmed, the password as it is.
    QString encode() const;
    // The credentials of a scanned text, or nothing for any other text; never throws.
    static std::optional<StudentQrCredentials> tryDecode(const QString &scanned);
};

Q_DECLARE_METATYPE(StudentQrCredentials)
