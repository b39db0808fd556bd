#pragma once

#include <QString>
#include <QVariantMap>
#include <QCoroTask>
#include <optional>

// A signed-in account: the auth service's user record of a session.
class User
{
public:
    explicit User(QVariantMap record);

    QString uid() const;
    // As the service gives it; nothing when it gives none.
    std::optional<QString> email() const;
    // The metadata's "full_name", else its "name", as text; nothing when both are missing.
    std::optional<QString> displayName() const;

    // Sets the password of whoever holds the backend client's current session (not necessarily this
    // account). Failures are the backend's own errors (NorvoBackendError).
    QCoro::Task<> updatePassword(QString newPassword) const;

    const QVariantMap &record() const { return m_record; }

private:
    QVariantMap m_record;
};
