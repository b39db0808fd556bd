/*
 * Builds the field maps that make up a staff account's users document and runs the two steps that
 * come before that document: the user-name look-up and the creation of the sign-in account. The
 * class keeps no state. createSignInAccount neither normalizes the name nor checks the password,
 * so a caller runs normalizedUsername and passwordLongEnough first and writes the document under
 * the returned id afterwards.
 */
#include "system_admin/staff_account_service.h"

#include "services/norvo_error.h"
#include "services/firestore/field_value.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"

using namespace Qt::StringLiterals;

bool StaffAccountService::passwordLongEnough(const QString &password)
{
    // Spaces at the ends do not count: five characters typed with three spaces round them are
    // eight in all but five here, and are refused.
    return password.trimmed().size() >= minimumPasswordLength;
}

QVariant StaffAccountService::serverTime()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

QVariant StaffAccountService::fieldRemoved()
{
    return QVariant::fromValue(FieldValue::deleteField());
}

QString StaffAccountService::normalizedUsername(const QString &username)
{
    return username.trimmed().toLower();
}

QVariantMap StaffAccountService::noInvestorLinks()
{
    return {
        {u"monitorInvestorId"_s, QString()},
        {u"monitorInvestorName"_s, QString()},
        {u"parentInvestorId"_s, QString()},
        {u"parentInvestorName"_s, QString()},
    };
}

QVariantMap StaffAccountService::accountIdentityFields(const QString &uid, const QString &name,
                                                       const QString &username, const QString &email)
{
    return {
        {u"uid"_s, uid},
        {u"fullName"_s, name},
        {u"name"_s, name},
        {u"username"_s, username},
        {u"email"_s, email},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
    };
}

QVariantMap StaffAccountService::newAccountFields(const QString &uid, const QString &name, const QString &username,
                                                  const QString &email)
{
    QVariantMap fields = accountIdentityFields(uid, name, username, email);
    fields.insert(u"createdAt"_s, serverTime());
    fields.insert(u"updatedAt"_s, serverTime());
    return fields;
}

QCoro::Task<QList<QVariantMap>> StaffAccountService::accountsWithUsername(QString username, int limit)
{
    const Query query = NorvoFirestoreCompat::instance().collection(u"users"_s).where(u"username"_s, username).limit(limit);
    auto read = query.get();
    const QuerySnapshot snapshot = co_await std::move(read);
    QList<QVariantMap> found;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        // Inserted after the stored data, so the document's id wins over a stored field of the
        // same name.
        data.insert(u"_documentId"_s, doc.id());
        found.append(std::move(data));
    }
    co_return found;
}

QCoro::Task<QString> StaffAccountService::createSignInAccount(QString username, QString email, QString password,
                                                              QString takenMessage)
{
    // One holder is enough to refuse. Firestore compares text case-sensitively, so the name must
    // come in the trimmed, lower-cased form it is stored in, or "Ali" would miss a stored "ali".
    auto lookUp = accountsWithUsername(username, 1);
    const QList<QVariantMap> holders = co_await std::move(lookUp);
    if (!holders.isEmpty())
        throw NorvoError(takenMessage);
    auto create = UserAccountProvisioningService::createAccount(email, password);
    co_return co_await std::move(create);
}
