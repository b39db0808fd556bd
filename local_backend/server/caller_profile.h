#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class Database;

// The `users` document of an auth user, read by the server itself (not as the caller): the
// document whose id is the user id, else the first whose `uid` is; soft-deleted ones do not count.
class CallerProfile
{
public:
    static std::optional<QJsonObject> load(Database &db, const QString &userId);
    // The profile's `role`, trimmed; empty without a profile.
    static QString role(Database &db, const QString &userId);
    static bool isSuperAdmin(Database &db, const QString &userId)
    {
        return role(db, userId) == QLatin1String("superAdmin");
    }
    // A system administrator whose account is not switched off (isActive false or "false"), as the
    // access rules see the caller.
    static bool isActiveSuperAdmin(Database &db, const QString &userId);

private:
    CallerProfile() = delete;
};
