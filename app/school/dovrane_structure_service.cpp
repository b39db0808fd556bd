/*
 * Reads and rewrites the branch structure as one nested object, and lists the schools and accounts
 * that can be linked in it. The readers walk the object through mapOf, so a missing level reads as
 * empty. The writers check their arguments, load the object, change a copy and hand the whole of
 * it to saveConfig. The class holds no state between calls. Links depend on the schools beneath
 * them: changing a branch's school drops its role links and the unified monitor, and binding a
 * monitor also writes the account's users document.
 */
#include "school/dovrane_structure_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QString DovraneStructureService::incompleteCode = u"failed-precondition"_s;
const QString DovraneStructureService::invalidArgumentCode = u"invalid-argument"_s;

namespace {

const QString getProcedure = u"norvo_dovrane_structure_get"_s;
const QString setProcedure = u"norvo_dovrane_structure_set"_s;
const QString schoolsCollection = u"schools"_s;
const QString usersCollection = u"users"_s;
const QString noSchoolName = u"مدرسة بدون اسم"_s;
const QString noAccountName = u"حساب"_s;

QString structureTrimmedText(const QVariantMap &map, const QString &key)
{
    return RecordText::of(map, key).trimmed();
}

// In Qt 6 a QVariant holding an empty QString is not null, so an empty text counts as present
// here.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// The text of the first key that is present and not null; a present empty value ends the search.
QString firstPresent(const QVariantMap &map, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const QVariant value = map.value(key);
        if (!isAbsent(value))
            return RecordText::of(value);
    }
    return {};
}

// The text a list is sorted by: the first present key's text, untrimmed.
QString sortText(const QVariantMap &map, const QString &first, const QString &second)
{
    // With an empty name and schoolName \"B\" the sort text is empty, so the entry comes before
    // every entry that has a text.
    return firstPresent(map, {first, second});
}

// The stored form of both role links and the unified monitor. Binding the same account again gives
// it a new linkedAt.
QVariantMap linkEntry(const QString &userId, const QString &accountName)
{
    return {{u"uid"_s, userId.trimmed()}, {u"name"_s, accountName.trimmed()}, {u"linkedAt"_s, NorvoClock::isoNow()}};
}

// Without this check an unknown key would be stored as an extra entry that the loops over
// branches() would not visit.
void requireBranch(const QString &branchKey)
{
    if (!DovraneStructureService::isBranchKey(branchKey))
        throw NorvoError(u"فرع الدوفران غير معروف"_s, DovraneStructureService::invalidArgumentCode);
}

void requireRole(const QString &roleKey)
{
    if (!DovraneStructureService::isRoleKey(roleKey))
        throw NorvoError(u"دور الحساب غير معروف"_s, DovraneStructureService::invalidArgumentCode);
}

// An empty id would make a link to no account (or a users path without an id).
void requireUserId(const QString &userId)
{
    if (userId.trimmed().isEmpty())
        throw NorvoError(u"معرف الحساب غير صالح"_s, DovraneStructureService::invalidArgumentCode);
}

} // namespace

// A static list built on first use, so the reference stays valid for later callers. Its order is
// the order in which schools are reported, and its size is the number of schools
// bindUnifiedMonitor demands.
const QList<DovraneStructureService::Branch> &DovraneStructureService::branches()
{
    static const QList<Branch> list{
        {u"primaryBoys"_s, u"ابتدائية بنين"_s},
        {u"secondaryBoys"_s, u"ثانوية بنين"_s},
        {u"secondaryGirls"_s, u"ثانوية بنات"_s},
    };
    return list;
}

// The key names the slot in the stored object, while userRole is what loadRoleCandidates searches
// users by. They differ for accounts, whose candidates have the role investor.
const QList<DovraneStructureService::Role> &DovraneStructureService::roles()
{
    static const QList<Role> list{
        {u"manager"_s, u"manager"_s},
        {u"accounts"_s, u"investor"_s},
        {u"examCommittee"_s, u"examCommittee"_s},
    };
    return list;
}

QString DovraneStructureService::branchTitle(const QString &branchKey)
{
    for (const Branch &branch : branches()) {
        if (branch.key == branchKey)
            return branch.title;
    }
    return {};
}

bool DovraneStructureService::isBranchKey(const QString &branchKey)
{
    // Both branches() calls return the same static list, so the two iterators belong together.
    return std::any_of(branches().begin(), branches().end(), [&](const Branch &b) { return b.key == branchKey; });
}

bool DovraneStructureService::isRoleKey(const QString &roleKey)
{
    return std::any_of(roles().begin(), roles().end(), [&](const Role &r) { return r.key == roleKey; });
}

// An answer that is not a map becomes an empty structure. A failure is not caught, so a writer
// stops before its save instead of storing a nearly empty object over the real one.
QCoro::Task<QVariantMap> DovraneStructureService::loadConfig()
{
    const QVariant stored = co_await NorvoBackend::instance().rest().rpc(getProcedure);
    co_return mapOf(stored);
}

QCoro::Task<> DovraneStructureService::saveConfig(QVariantMap config)
{
    // The object is sent whole, so callers must start from what loadConfig returned or the keys
    // they didn't carry over are left out.
    QVariantMap arguments{{u"p_config"_s, config}};
    co_await NorvoBackend::instance().rest().rpc(setProcedure, std::move(arguments));
}

// Checks the exact type instead of converting, so a text or number in a map's place reads as
// empty. The result is a separate map: a writer that changes a nested level has to insert it back
// into its parent.
QVariantMap DovraneStructureService::mapOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return {};
}

// Trims each text and drops the blank ones, keeping order and duplicates: [\" A \", \"\", \"A\"]
// gives [\"A\", \"A\"]. A single text that is not in a list gives an empty list.
QStringList DovraneStructureService::stringList(const QVariant &value)
{
    QStringList out;
    if (value.typeId() == QMetaType::QStringList) {
        for (const QString &text : value.toStringList()) {
            if (!text.trimmed().isEmpty())
                out << text.trimmed();
        }
        return out;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &element : value.toList()) {
        const QString text = RecordText::of(element).trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

// Follows branchSchools, then the branch key. An unlinked branch gives an empty map, from which
// the id and name readers below return empty texts.
QVariantMap DovraneStructureService::branchSchool(const QVariantMap &config, const QString &branchKey)
{
    return mapOf(mapOf(config.value(u"branchSchools"_s)).value(branchKey));
}

QString DovraneStructureService::branchSchoolId(const QVariantMap &config, const QString &branchKey)
{
    return structureTrimmedText(branchSchool(config, branchKey), u"schoolId"_s);
}

QString DovraneStructureService::branchSchoolName(const QVariantMap &config, const QString &branchKey)
{
    return structureTrimmedText(branchSchool(config, branchKey), u"schoolName"_s);
}

QVariantMap DovraneStructureService::unifiedMonitor(const QVariantMap &config)
{
    return mapOf(config.value(u"unifiedMonitor"_s));
}

// Follows roleAccounts, branch key and role key; an empty map means that no account is linked.
QVariantMap DovraneStructureService::linkedRole(const QVariantMap &config, const QString &branchKey,
                                                const QString &roleKey)
{
    return mapOf(mapOf(mapOf(config.value(u"roleAccounts"_s)).value(branchKey)).value(roleKey));
}

QCoro::Task<QSet<QString>> DovraneStructureService::configuredSchoolIds()
{
    const QVariantMap config = co_await loadConfig();
    QSet<QString> ids;
    // Going through branches() leaves out entries stored under other keys.
    for (const Branch &branch : branches()) {
        const QString id = branchSchoolId(config, branch.key);
        if (!id.isEmpty())
            ids.insert(id);
    }
    co_return ids;
}

QCoro::Task<QVariantMap> DovraneStructureService::dovraneUnifiedMonitorScope()
{
    const QVariantMap config = co_await loadConfig();
    QVariantList schools;
    for (const Branch &branch : branches()) {
        const QString id = branchSchoolId(config, branch.key);
        // Unlinked branches are skipped, so the list holds from none to three schools, and the
        // binding page takes three as complete. A branch with an id but no name is still listed,
        // with an empty schoolName.
        if (id.isEmpty())
            continue;
        schools << QVariantMap{{u"branchKey"_s, branch.key},
                               {u"branchTitle"_s, branch.title},
                               {u"schoolId"_s, id},
                               {u"schoolName"_s, branchSchoolName(config, branch.key)}};
    }
    co_return QVariantMap{{u"schools"_s, schools}, {u"monitor"_s, unifiedMonitor(config)}};
}

QCoro::Task<QList<QueryDocumentSnapshot>> DovraneStructureService::loadSchools()
{
    const QuerySnapshot snapshot = co_await NorvoFirestoreCompat::instance().collection(schoolsCollection).get();
    QList<QueryDocumentSnapshot> schools = snapshot.documents();
    // The sort text is untrimmed, so \" B\" comes before \"A\". Schools with equal texts keep the
    // order in which the query returned them.
    std::stable_sort(schools.begin(), schools.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        return sortText(a.data(), u"name"_s, u"schoolName"_s) < sortText(b.data(), u"name"_s, u"schoolName"_s);
    });
    co_return schools;
}

// Falls back to schoolName when name is missing or null, not when it is blank: a name of two
// spaces gives the no-name text even if schoolName is filled.
QString DovraneStructureService::schoolDisplayName(const QVariantMap &school)
{
    QVariant value = school.value(u"name"_s);
    if (isAbsent(value))
        value = school.value(u"schoolName"_s);
    const QString text = isAbsent(value) ? noSchoolName : RecordText::of(value).trimmed();
    return text.isEmpty() ? noSchoolName : text;
}

QCoro::Task<> DovraneStructureService::saveBranchSchools(QVariantMap branchSchools)
{
    // Two branches on one school would leave the group with fewer than three schools while every
    // branch looks linked.
    QSet<QString> chosen;
    // Blank ids are skipped, so several branches may be left unlinked at once. A refusal comes
    // before the load, with nothing read or written.
    for (const Branch &branch : branches()) {
        const QString id = structureTrimmedText(mapOf(branchSchools.value(branch.key)), u"schoolId"_s);
        if (id.isEmpty())
            continue;
        if (chosen.contains(id))
            throw NorvoError(u"كل فرع يجب أن يرتبط بمدرسة مختلفة"_s, invalidArgumentCode);
        chosen.insert(id);
    }

    QVariantMap config = co_await loadConfig();
    const QVariantMap stored = mapOf(config.value(u"branchSchools"_s));
    QVariantMap roleAccounts = mapOf(config.value(u"roleAccounts"_s));
    bool changed = false;
    for (const Branch &branch : branches()) {
        const QString before = structureTrimmedText(mapOf(stored.value(branch.key)), u"schoolId"_s);
        const QString after = structureTrimmedText(mapOf(branchSchools.value(branch.key)), u"schoolId"_s);
        // Ids alone are compared, so a new schoolName keeps the links. With s1 and s2 stored for
        // the first two branches and s1 and s3 given, the second branch loses its role accounts,
        // the first keeps them, and the monitor is dropped. Going from s2 to no school counts as a
        // change too.
        if (before != after) {
            roleAccounts.remove(branch.key);
            changed = true;
        }
    }
    // The given map replaces the stored one whole: a branch left out of it ends up unlinked and,
    // by the comparison above, without role accounts.
    config.insert(u"branchSchools"_s, branchSchools);
    config.insert(u"roleAccounts"_s, roleAccounts);
    // The former unified monitor's users document keeps its old school lists until it is bound again.
    if (changed)
        config.remove(u"unifiedMonitor"_s);
    config.insert(u"updatedAt"_s, NorvoClock::isoNow());
    co_await saveConfig(std::move(config));
}

QCoro::Task<QList<QueryDocumentSnapshot>> DovraneStructureService::loadRoleCandidates(QString roleKey, QString schoolId,
                                                                                      QString schoolName)
{
    QString userRole;
    for (const Role &role : roles()) {
        if (role.key == roleKey)
            userRole = role.userRole;
    }
    // An unknown role gives no candidates and sends no query; an empty userRole would otherwise go
    // into the filter.
    if (userRole.isEmpty())
        co_return QList<QueryDocumentSnapshot>();

    const QuerySnapshot snapshot =
        co_await NorvoFirestoreCompat::instance().collection(usersCollection).where(u"role"_s, userRole).get();
    QList<QueryDocumentSnapshot> kept;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        const QVariantMap data = document.data();
        if (NorvoDocumentValues::isSoftDeleted(data) || RecordText::isFalse(data, u"isActive"_s))
            continue;
        // The school is tested here and not in the query because an account can name it in any of
        // four fields, single or list, by id or by name.
        if (belongsToSchool(data, schoolId, schoolName))
            kept << document;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        return sortText(a.data(), u"fullName"_s, u"name"_s) < sortText(b.data(), u"fullName"_s, u"name"_s);
    });
    co_return kept;
}

// Tries the ids first, then the names, both as exact trimmed texts. For school s1 named \"A\", an
// account with schoolIds [\"s1\"] matches by id, and one that has just schoolNames [\"A\"] matches
// by name.
bool DovraneStructureService::belongsToSchool(const QVariantMap &data, const QString &schoolId, const QString &schoolName)
{
    const QString id = schoolId.trimmed();
    // An account without a schoolId reads as an empty text, so an empty id would match all such
    // accounts.
    if (id.isEmpty())
        return false;
    if (structureTrimmedText(data, u"schoolId"_s) == id)
        return true;
    if (stringList(data.value(u"schoolIds"_s)).contains(id))
        return true;
    const QString name = schoolName.trimmed();
    // The same holds for names: an empty one would match each account that has no schoolName.
    if (name.isEmpty())
        return false;
    if (structureTrimmedText(data, u"schoolName"_s) == name)
        return true;
    return stringList(data.value(u"schoolNames"_s)).contains(name);
}

// The list of names wins over the single name: schoolNames [\"A\", \"B\"] gives both joined by an
// Arabic comma, whatever schoolName holds.
QString DovraneStructureService::accountScopeLabel(const QVariantMap &data)
{
    const QStringList names = stringList(data.value(u"schoolNames"_s));
    if (!names.isEmpty())
        return names.join(u"، "_s);
    const QString name = structureTrimmedText(data, u"schoolName"_s);
    return name.isEmpty() ? u"بدون نطاق مدرسة ظاهر"_s : name;
}

QString DovraneStructureService::accountName(const QVariantMap &user)
{
    bool found = false;
    QString text;
    // The first key that is present and not null decides, even if blank: an empty fullName gives
    // the default name and username is not tried.
    for (const QString &key : {u"fullName"_s, u"name"_s, u"username"_s}) {
        const QVariant value = user.value(key);
        if (!isAbsent(value)) {
            text = RecordText::of(value).trimmed();
            found = true;
            break;
        }
    }
    return !found || text.isEmpty() ? noAccountName : text;
}

// Parameters are taken by value because the coroutine outlives the call's temporaries. All four
// are QStrings with accountName before roleKey, so the compiler won't notice swapped arguments.
QCoro::Task<> DovraneStructureService::bindBranchRole(QString branchKey, QString accountName, QString roleKey,
                                                      QString userId)
{
    // The checks stand before the first co_await, so a refused call reaches no backend.
    requireBranch(branchKey);
    requireRole(roleKey);
    requireUserId(userId);
    QVariantMap config = co_await loadConfig();
    QVariantMap roleAccounts = mapOf(config.value(u"roleAccounts"_s));
    // Each level is a copy, so the changed branch goes back into roleAccounts and that into config
    // before the save. The branch's other roles are carried along.
    QVariantMap branchRoles = mapOf(roleAccounts.value(branchKey));
    branchRoles.insert(roleKey, linkEntry(userId, accountName));
    roleAccounts.insert(branchKey, branchRoles);
    config.insert(u"roleAccounts"_s, roleAccounts);
    config.insert(u"updatedAt"_s, NorvoClock::isoNow());
    co_await saveConfig(std::move(config));
}

// Removing a link that isn't there is no error. The branch keeps an entry, perhaps an empty map,
// which linkedRole reads as no link.
QCoro::Task<> DovraneStructureService::unlinkBranchRole(QString branchKey, QString roleKey)
{
    requireBranch(branchKey);
    requireRole(roleKey);
    QVariantMap config = co_await loadConfig();
    QVariantMap roleAccounts = mapOf(config.value(u"roleAccounts"_s));
    QVariantMap branchRoles = mapOf(roleAccounts.value(branchKey));
    branchRoles.remove(roleKey);
    roleAccounts.insert(branchKey, branchRoles);
    config.insert(u"roleAccounts"_s, roleAccounts);
    config.insert(u"updatedAt"_s, NorvoClock::isoNow());
    co_await saveConfig(std::move(config));
}

// The users document is written before the structure, so a failed scope write leaves the structure
// without a record of this binding. Running it again with the same account writes the same
// schools.
QCoro::Task<> DovraneStructureService::bindUnifiedMonitor(QString accountName, QString userId)
{
    requireUserId(userId);
    const QString uid = userId.trimmed();
    QVariantMap config = co_await loadConfig();
    QStringList ids;
    QStringList names;
    // Ids and names are collected separately, so a branch without a name makes names shorter than
    // ids. Don't pair the two lists by index.
    for (const Branch &branch : branches()) {
        const QString id = branchSchoolId(config, branch.key);
        const QString name = branchSchoolName(config, branch.key);
        if (!id.isEmpty())
            ids << id;
        if (!name.isEmpty())
            names << name;
    }
    // Three different schools: a scope naming one school twice would follow only two.
    if (ids.size() != branches().size() || QSet<QString>(ids.begin(), ids.end()).size() != ids.size())
        throw NorvoError(u"اربط فروع الدوفران الثلاثة أولاً"_s, incompleteCode);

    // Linking never creates an account: a merge into a missing document would make one.
    const DocumentReference account = NorvoFirestoreCompat::instance().collection(usersCollection).doc(uid);
    const DocumentSnapshot existing = co_await account.get();
    if (!existing.exists())
        throw NorvoError(u"حساب المتابعة غير موجود"_s, invalidArgumentCode);

    // The write merges, so a field left out would keep its stored value. The single school and
    // investor fields are therefore emptied explicitly; a leftover schoolId would still tie the
    // account to that school in belongsToSchool.
    QVariantMap scope{
        {u"schoolId"_s, QString()},
        {u"schoolName"_s, QString()},
        {u"schoolIds"_s, QVariant(ids).toList()},
        {u"schoolNames"_s, QVariant(names).toList()},
        {u"monitorInvestorId"_s, QString()},
        {u"monitorInvestorName"_s, QString()},
        {u"parentInvestorId"_s, QString()},
        {u"parentInvestorName"_s, QString()},
        {u"readOnly"_s, true},
        {u"dovraneUnifiedMonitor"_s, true},
        {u"monitorScopeType"_s, u"dovraneUnified"_s},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    // The true asks for a merge, which leaves fields not named in scope, such as fullName, as they
    // are.
    co_await account.set(std::move(scope), SetOptions{true});

    config.insert(u"unifiedMonitor"_s, linkEntry(uid, accountName));
    config.insert(u"updatedAt"_s, NorvoClock::isoNow());
    co_await saveConfig(std::move(config));
}
