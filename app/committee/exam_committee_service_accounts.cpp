/*
 * Creates the sign-in accounts of committees and keeps the part of their users profile that says
 * which investors and schools they cover. The chosen investor ids are cleaned first, then
 * resolveInvestorScope reads the investors and their schools, and the result is stored as a copy
 * in the committee's profile. Creating an account and updating its scope share this path, so both
 * store the same four lists. The writes are merges, which leave profile fields not named in them
 * as they were. On the reading side, schoolIdsFromProfile and schoolOptionsForProfile work from
 * that stored copy and turn to the schools documents for missing names.
 */
#include "committee/exam_committee_service.h"

#include "app_settings.h"
#include "services/auth_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "utils/record_text.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kAccountsUsersCollection = u"users"_s;
const QString kAccountsSchoolsCollection = u"schools"_s;
const QString kAccountsCommitteeRole = u"examCommittee"_s;

// A placeholder that the server replaces with its own time when it stores the document, so profile
// times do not depend on the device's clock.
QVariant accountsServerTime()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// A failed check of the committee's input: nothing has been read or written yet.
[[noreturn]] void refuseAccountsInput(const QString &message)
{
    throw NorvoError(message, u"failed-precondition"_s);
}

// The ids as chosen, blanks and repeats dropped, first occurrence first.
QStringList accountsDistinctInvestorIds(const QStringList &ids)
{
    QStringList out;
    for (const QString &raw : ids) {
        // Trimming comes before the comparison, so " a ", "", "a", "b" gives "a", "b".
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !out.contains(id))
            out.append(id);
    }
    return out;
}

// Compares the text exactly as given, so callers trim it first; an untrimmed repeat would be kept
// as a second entry.
void appendAccountsScopeText(QStringList &list, const QString &text)
{
    if (!text.isEmpty() && !list.contains(text))
        list.append(text);
}

// The trimmed name, else the trimmed fallback field, else the empty text.
QString accountsTrimmedName(const QVariantMap &data, const QString &key, const QString &fallbackKey)
{
    // A name of blanks only counts as missing: "  " in the first field and "Ali" in the second
    // give "Ali".
    const QString name = RecordText::of(data, key).trimmed();
    return name.isEmpty() ? RecordText::of(data, fallbackKey).trimmed() : name;
}

// Nothing is returned when the document does not exist. The parameters are taken by value because
// the coroutine suspends on the read, and references to a caller's temporaries could be gone when
// it resumes.
QCoro::Task<std::optional<QVariantMap>> accountsDocumentData(QString collection, QString id)
{
    const DocumentSnapshot snapshot = co_await NorvoFirestoreCompat::instance().collection(collection).doc(id).get();
    co_return snapshot.data();
}

// What the committee's scope stores in its users profile.
QVariantMap accountsScopeFields(const QStringList &investorIds, const QVariantMap &scope)
{
    // All four lists are written even when empty. A merge leaves out no field that is present, so
    // an empty list replaces the old one instead of letting earlier schools linger.
    return {
        {u"investorIds"_s, investorIds},
        {u"investorNames"_s, scope.value(u"investorNames"_s).toStringList()},
        {u"schoolIds"_s, scope.value(u"schoolIds"_s).toStringList()},
        {u"schoolNames"_s, scope.value(u"schoolNames"_s).toStringList()},
    };
}

} // namespace

// The steps run from harmless to lasting: input checks, user name lookup, scope reads, sign-in
// account, profile. If the last step fails, the account exists without a profile, and the check
// after createAccount lets such an account through to be completed.
QCoro::Task<QString> ExamCommitteeService::createCommitteeAccount(QString fullName, QStringList investorIds,
                                                                  QString password, QString username)
{
    fullName = fullName.trimmed();
    // The lookup below and the stored profile use this one form, so "Ali.K " is searched for and
    // saved as "ali.k".
    username = username.trimmed().toLower();
    // The length is counted on the trimmed text, which is also what the account is created with: "
    // 12345 " has five characters and is refused.
    password = password.trimmed();
    const QStringList investors = accountsDistinctInvestorIds(investorIds);
    if (fullName.isEmpty())
        refuseAccountsInput(u"اكتب اسم مسؤول اللجنة"_s);
    if (username.isEmpty())
        refuseAccountsInput(u"اكتب اسم المستخدم"_s);
    if (password.size() < 6)
        refuseAccountsInput(u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s);
    if (investors.isEmpty())
        refuseAccountsInput(u"اختر مستثمراً واحداً على الأقل"_s);

    const CollectionReference users = NorvoFirestoreCompat::instance().collection(kAccountsUsersCollection);
    // One hit is enough to refuse, so no more than one document is fetched.
    const QuerySnapshot taken = co_await users.where(u"username"_s, username).limit(1).get();
    if (!taken.isEmpty())
        refuseAccountsInput(u"اسم المستخدم مستخدم سابقاً"_s);

    // Read before the account is created, so a failing read leaves no account behind.
    const QVariantMap scope = co_await resolveInvestorScope(investors);
    const QString email = _committeeAuthEmail(username);
    const QString uid = co_await UserAccountProvisioningService::createAccount(email, password);

    // The provisioning hands back an existing account when the password opens it. One without a
    // profile is this operation's own earlier attempt and is completed; one whose profile has
    // another role belongs to someone else and keeps its profile.
    const std::optional<QVariantMap> existing = co_await accountsDocumentData(kAccountsUsersCollection, uid);
    if (existing) {
        // A blank role is treated like a missing profile. A profile that already has the committee
        // role also passes and is merged over, createdAt and isActive included.
        const QString role = RecordText::of(*existing, u"role"_s).trimmed();
        if (!role.isEmpty() && role != kAccountsCommitteeRole)
            throw NorvoError(u"هذا الحساب مرتبط بمستخدم آخر في النظام"_s, u"failed-precondition"_s);
    }

    QVariantMap profile = accountsScopeFields(investors, scope);
    profile.insert({
        {u"uid"_s, uid},
        {u"fullName"_s, fullName},
        {u"name"_s, fullName},
        {u"username"_s, username},
        {u"email"_s, email},
        {u"role"_s, kAccountsCommitteeRole},
        {u"isActive"_s, true},
        {u"teacherPortalEnabled"_s, true},
        {u"mustChangePassword"_s, false},
        {u"committeeAccount"_s, true},
        {u"createdAt"_s, accountsServerTime()},
        {u"updatedAt"_s, accountsServerTime()},
    });
    // The document id is the sign-in user's id, which is how the profile is found from the
    // account.
    co_await users.doc(uid).set(std::move(profile), SetOptions{true});
    co_return uid;
}

// Tries the name as an address, then as a plain name, then gives up on it. "north_1" goes to
// usernameToEmail; a name in Arabic letters, a name with a space, or one with "@" but no dotted
// domain matches neither pattern and gets a generated address.
QString ExamCommitteeService::_committeeAuthEmail(const QString &username)
{
    // Both patterns list lower-case letters only and rely on the name being lower-cased before the
    // match. They are static so that they are built once, not at each call.
    static const QRegularExpression address(
        uR"(^[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-z0-9.-]+\.[a-z]{2,}$)"_s);
    static const QRegularExpression plainName(u"^[a-z0-9._-]+$"_s);
    const QString name = username.trimmed().toLower();
    if (name.contains(u'@') && address.match(name).hasMatch())
        return name;
    if (!name.contains(u'@') && plainName.match(name).hasMatch())
        return AuthService::usernameToEmail(name);
    // Nothing of the name can go into an address: a unique one, the user name signs in.
    return u"exam."_s + QString::number(NorvoClock::uniqueMicroseconds()) + AppSettings::emailDomain();
}

// Replaces the four scope lists as a whole, so schools of investors no longer chosen drop out. The
// scope is read before the write, and a failed read leaves the stored scope untouched.
QCoro::Task<> ExamCommitteeService::updateCommitteeScope(QString committeeUid, QStringList investorIds)
{
    const QStringList investors = accountsDistinctInvestorIds(investorIds);
    if (investors.isEmpty())
        refuseAccountsInput(u"اختر مستثمراً واحداً على الأقل"_s);
    const QVariantMap scope = co_await resolveInvestorScope(investors);
    QVariantMap fields = accountsScopeFields(investors, scope);
    fields.insert(u"updatedAt"_s, accountsServerTime());
    co_await NorvoFirestoreCompat::instance()
        .collection(kAccountsUsersCollection)
        .doc(committeeUid)
        .set(std::move(fields), SetOptions{true});
}

// Works in two passes: first the investors, to collect school ids and the names stored with them,
// then the schools, to add names from their own documents. With s1, s2 from one investor and s2,
// s3 from another, the second pass reads three schools, not four.
QCoro::Task<QVariantMap> ExamCommitteeService::resolveInvestorScope(QStringList investorIds)
{
    QStringList schoolIds;
    QStringList schoolNames;
    QStringList investorNames;
    for (const QString &id : accountsDistinctInvestorIds(investorIds)) {
        const std::optional<QVariantMap> investor = co_await accountsDocumentData(kAccountsUsersCollection, id);
        // An investor without a document adds nothing to the scope and does not stop the others.
        if (!investor)
            continue;
        QString name = accountsTrimmedName(*investor, u"fullName"_s, u"name"_s);
        // Investors without a name share this one general label, since repeats are dropped.
        appendAccountsScopeText(investorNames, name.isEmpty() ? u"مستثمر"_s : name);
        for (const QString &schoolId : stringList(investor->value(u"schoolIds"_s)))
            appendAccountsScopeText(schoolIds, schoolId);
        for (const QString &schoolName : stringList(investor->value(u"schoolNames"_s)))
            appendAccountsScopeText(schoolNames, schoolName);
        // The single school fields are added after the lists, so they count for profiles that have
        // no lists and change nothing when the lists already hold them.
        appendAccountsScopeText(schoolIds, RecordText::of(*investor, u"schoolId"_s).trimmed());
        appendAccountsScopeText(schoolNames, RecordText::of(*investor, u"schoolName"_s).trimmed());
    }
    // The loop appends to schoolNames only; adding to schoolIds here would disturb the list being
    // walked. A school without a document keeps its id in the scope and adds no name.
    for (const QString &schoolId : std::as_const(schoolIds)) {
        const std::optional<QVariantMap> school = co_await accountsDocumentData(kAccountsSchoolsCollection, schoolId);
        if (school)
            appendAccountsScopeText(schoolNames, accountsTrimmedName(*school, u"name"_s, u"schoolName"_s));
    }
    co_return QVariantMap{
        {u"schoolIds"_s, schoolIds},
        {u"schoolNames"_s, schoolNames},
        {u"investorNames"_s, investorNames},
    };
}

QCoro::Task<QList<QueryDocumentSnapshot>> ExamCommitteeService::loadAllInvestors()
{
    const QuerySnapshot snapshot = co_await NorvoFirestoreCompat::instance()
                                       .collection(kAccountsUsersCollection)
                                       .where(u"role"_s, u"investor"_s)
                                       .get();
    QList<QueryDocumentSnapshot> investors = snapshot.documents();
    const auto nameOf = [](const QueryDocumentSnapshot &document) {
        return accountsTrimmedName(document.data(), u"fullName"_s, u"name"_s);
    };
    // Names are compared by character code, not by language rules, and investors without a name
    // come first. The stable sort keeps the query's order among equal names.
    std::stable_sort(investors.begin(), investors.end(),
                     [&nameOf](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
                         return nameOf(a) < nameOf(b);
                     });
    co_return investors;
}

QCoro::Task<> ExamCommitteeService::setTeacherPortalEnabled(QString committeeUid, bool enabled)
{
    // updatedAt also moves when the scope changes, so the switch has its own time, which a scope
    // update leaves alone.
    QVariantMap fields{
        {u"teacherPortalEnabled"_s, enabled},
        {u"teacherPortalUpdatedAt"_s, accountsServerTime()},
        {u"updatedAt"_s, accountsServerTime()},
    };
    co_await NorvoFirestoreCompat::instance()
        .collection(kAccountsUsersCollection)
        .doc(committeeUid)
        .set(std::move(fields), SetOptions{true});
}

QStringList ExamCommitteeService::schoolIdsFromProfile(const QVariantMap &profile)
{
    QStringList ids = stringList(profile.value(u"schoolIds"_s));
    // Appended last: schoolIds s1, s2 with schoolId s2 stays s1, s2, while schoolId s9 gives s1,
    // s2, s9.
    appendAccountsScopeText(ids, RecordText::of(profile, u"schoolId"_s).trimmed());
    return ids;
}

QCoro::Task<QList<QVariantMap>> ExamCommitteeService::schoolOptionsForProfile(QVariantMap profile)
{
    const QStringList ids = schoolIdsFromProfile(profile);
    const QStringList names = stringList(profile.value(u"schoolNames"_s));
    QHash<QString, QString> nameOfId;
    const QString ownId = RecordText::of(profile, u"schoolId"_s).trimmed();
    const QString ownName = RecordText::of(profile, u"schoolName"_s).trimmed();
    // The profile's own id and name form a known pair, so they are entered first and the loop
    // below does not replace them.
    if (!ownId.isEmpty() && !ownName.isEmpty())
        nameOfId.insert(ownId, ownName);
    for (qsizetype i = 0; i < ids.size() && i < names.size(); ++i) {
        if (!names.at(i).isEmpty() && !nameOfId.contains(ids.at(i)))
            nameOfId.insert(ids.at(i), names.at(i));
    }
    QList<QVariantMap> options;
    for (const QString &id : ids) {
        QString name = nameOfId.value(id);
        // Only ids still without a name cost a read, one after another; when every name is known,
        // no school is read.
        if (name.isEmpty()) {
            const std::optional<QVariantMap> school = co_await accountsDocumentData(kAccountsSchoolsCollection, id);
            if (school)
                name = accountsTrimmedName(*school, u"name"_s, u"schoolName"_s);
        }
        options.append({{u"id"_s, id}, {u"name"_s, name.isEmpty() ? id : name}});
    }
    // Sorting follows the shown text, so an option that fell back to its id is placed by that id.
    std::stable_sort(options.begin(), options.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"name"_s).toString() < b.value(u"name"_s).toString();
    });
    co_return options;
}
