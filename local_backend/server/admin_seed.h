#pragma once

#include <QString>

class Database;

// The first system administrator of an installation, made through the database connection of the
// installation's owner: no request can make it, since sign-ups of its address are refused.
namespace AdminSeed {

struct Result
{
    bool created = false; // false: the administrator was there already, and nothing changed
    QString password;     // the new account's password, generated here; empty when not created
};

// Makes the sign-in account and its users record in one transaction, so a failure leaves neither.
// An account without its record (or the reverse) is completed with a new password. Throws
// DbError, or std::runtime_error for an address that is not the stand-in's administrator's.
Result create(Database &db, const QString &username, const QString &email, const QString &fullName);

} // namespace AdminSeed
