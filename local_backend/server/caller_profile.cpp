/*
 * Looks up a user's profile document and derives the role and administrator checks from it. Both
 * go through load(), which queries the table anew on each call and caches nothing.
 */
#include "caller_profile.h"

#include "database.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

std::optional<QJsonObject> CallerProfile::load(Database &db, const QString &userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    // The coalesce keeps documents without a _deleted field; without it the comparison would yield
    // NULL and drop them.
    const DbResult res = db.exec(
        "SELECT d.data::text FROM public.norvo_documents d "
        "WHERE d.collection_path = 'users' AND (d.document_id = $1 OR d.data ->> 'uid' = $1) "
        "AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb "
        "ORDER BY (d.document_id = $1) DESC, d.created_at LIMIT 1",
        {userId});
    if (res.rows.isEmpty())
        return std::nullopt;
    return QJsonDocument::fromJson(res.scalar()).object();
}

QString CallerProfile::role(Database &db, const QString &userId)
{
    const auto profile = load(db, userId);
    return profile ? profile->value(u"role"_s).toString().trimmed() : QString();
}

bool CallerProfile::isActiveSuperAdmin(Database &db, const QString &userId)
{
    const auto profile = load(db, userId);
    if (!profile || profile->value(u"role"_s).toString().trimmed() != u"superAdmin"_s)
        return false;
    const QJsonValue active = profile->value(u"isActive"_s);
    // Text is accepted besides a boolean: "False" switches the account off, while a missing field
    // becomes empty text and counts as active.
    if (active.isBool())
        return active.toBool();
    return active.toVariant().toString().toLower() != u"false"_s;
}
