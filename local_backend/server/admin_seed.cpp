#include "admin_seed.h"

#include "auth_store.h"
#include "database.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString _newPassword()
{
    static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"_s;
    QString password;
    for (int i = 0; i < 16; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

} // namespace

namespace AdminSeed {

Result create(Database &db, const QString &username, const QString &email, const QString &fullName)
{
    const QString mail = AuthStore::normaliseEmail(email);
    if (db.exec("SELECT 1 FROM norvo_access.administrator_emails WHERE email = $1", {mail}).rows.isEmpty())
        throw std::runtime_error(("the access rules do not name " + mail + " as the administrator").toStdString());

    db.begin();
    try {
        const DbResult account = db.exec("SELECT id FROM norvo_auth.users WHERE email = $1 FOR UPDATE", {mail});
        const QByteArray existingId = account.scalar();
        if (!existingId.isEmpty()
            && !db.exec("SELECT 1 FROM public.norvo_documents WHERE path = 'users/' || $1 "
                        "AND data ->> 'role' = 'superAdmin'", {existingId}).rows.isEmpty()) {
            db.rollback();
            return {};
        }
        Result result{true, _newPassword()};
        QString uid;
        if (existingId.isEmpty()) {
            AuthStore store(db);
            const QJsonObject metadata{{"full_name", fullName}};
            uid = store.createUser(mail, result.password, QJsonDocument(metadata).toJson(QJsonDocument::Compact), true);
        } else {
            uid = QString::fromUtf8(existingId);
            AuthStore(db).setPassword(uid, result.password);
        }
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const QJsonObject record{{"uid", uid}, {"username", username}, {"email", mail}, {"fullName", fullName},
                                 {"role", u"superAdmin"_s}, {"isActive", true}, {"mustChangePassword", false},
                                 {"createdAt", now}};
        db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "VALUES ('users/' || $1, 'users', $1, $2::jsonb) "
                "ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, updated_at = now()",
                {uid, QJsonDocument(record).toJson(QJsonDocument::Compact)});
        db.commit();
        return result;
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace AdminSeed
