#pragma once

#include <QString>
#include <QVariantMap>

// An account remembered on this device for quick switching.
struct SavedAccount
{
    QString uid;
    QString username;
    QString password;
    QString fullName;
    QString role;
    QString schoolName;

    static SavedAccount fromJson(const QVariantMap &json);
    QVariantMap toJson() const;

    // Same account: equal non-empty uid, or equal user names ignoring case.
    bool denotesSameAccount(const SavedAccount &other) const;
};
