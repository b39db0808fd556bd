#include "student/utils/student_qr_credentials.h"

// Stand-ins until the credential text lands.
QString StudentQrCredentials::encode() const
{
    return {};
}

std::optional<StudentQrCredentials> StudentQrCredentials::tryDecode(const QString &)
{
    return std::nullopt;
}
