/*
 * Carries out the backend side of managing a school's teachers: opening an account, importing from
 * related schools, handing one assignment to another teacher, and archiving or restoring a
 * teacher. One person may have several `users` documents, so transfer, archive and restore work on
 * lists of identities and write the profiles that staffWritableProfile lets through. These three
 * collect their writes in one batch with a `teacher_transfer_history` record and commit at the
 * end. For a removal, removalIdentities gives the ids that holdsSchoolEntries and archiveTeacher
 * take, and the restore reads them back from the history record.
 */
#include "manager/manager_teacher_staff.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "school/dovrane_structure_service.h"
#include "services/firebase_auth.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "timetables/teacher_assignment_records.h"
#include "utils/record_text.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace TeacherAssignments;

// Carried by the errors importScope throws when a school has nowhere to import from, so a caller
// can tell such a refusal from a failed request.
const QString ManagerTeacherStaff::importRefusalCode = u"teacher-import-refused"_s;

namespace {

const QString kStaffUsers = u"users"_s;

// Appends at the end and only when absent, so the lists keep the order in which values first
// appeared.
void staffAppendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

QVariantList staffTexts(const QStringList &texts)
{
    QVariantList list;
    for (const QString &text : texts)
        list.append(text);
    return list;
}

QVariantList staffEntries(const QList<QVariantMap> &entries)
{
    QVariantList list;
    for (const QVariantMap &entry : entries)
        list.append(entry);
    return list;
}

// Stands for the backend's own time, so the records don't depend on the clock of the manager's
// machine.
QVariant staffNow()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// The distinct non-empty texts of one field of the entries, in order.
QStringList staffDistinct(const QList<QVariantMap> &entries, const QString &key, QStringList into = {})
{
    // Values already in `into` stay in front and aren't repeated, which lets receivingFields
    // extend a stored list: [A, B] with entries of B and C gives [A, B, C].
    for (const QVariantMap &entry : entries) {
        const QString value = RecordText::of(entry, key);
        if (!value.isEmpty())
            staffAppendOnce(into, value);
    }
    return into;
}

// staffDistinct doesn't remove repeats from the list it starts with, so stored lists pass through
// here first.
QStringList staffOrderedSet(const QStringList &values)
{
    QStringList set;
    for (const QString &value : values)
        staffAppendOnce(set, value);
    return set;
}

// Compares with sameTarget and not by equal maps, since two copies of one entry may differ in
// case, in spaces or in their other fields.
bool staffHoldsTarget(const QVariantMap &profile, const QVariantMap &target)
{
    const QList<QVariantMap> entries = readAssignments(profile.value(u"assignments"_s));
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QVariantMap &entry) { return ManagerTeacherStaff::sameTarget(entry, target); });
}

bool staffIsTeacher(const QVariantMap &profile)
{
    return RecordText::of(profile, u"role"_s).trimmed() == u"teacher"_s;
}

QString staffName(const QVariantMap &profile, const QString &fallback)
{
    return RecordText::first(profile, {u"fullName"_s, u"name"_s}, fallback);
}

DocumentReference staffDoc(const QString &collection, const QString &id)
{
    return NorvoFirestoreCompat::instance().collection(collection).doc(id);
}

// The written profile of an identity, when it is one the manager may write.
QCoro::Task<std::optional<QVariantMap>> staffWritableProfile(QString id, QString schoolId)
{
    // Reads the stored profile by id instead of using the caller's view, so the fields built from
    // it start from the current state. The result is empty both for a missing document and for one
    // outside the school; callers then skip that id, which is normal for a uid that has no
    // document under its own name.
    std::optional<QVariantMap> profile = co_await NorvoDocumentStore::get(kStaffUsers, id);
    if (profile && !ManagerTeacherStaff::writableInSchool(*profile, schoolId))
        profile.reset();
    co_return profile;
}

// A profile's school lists with the school archived in it, or restored: it stays linked either way.
QVariantMap archiveFields(const QVariantMap &profile, const QString &schoolId, const QString &schoolName, bool archive)
{
    // Archiving adds the school to `archivedSchoolIds` and doesn't take it out of `schoolIds`.
    // belongsToSchool then turns false while writableInSchool stays true, and that is what lets a
    // later restore reach the profile.
    QStringList schoolIds = readStringList(profile.value(u"schoolIds"_s));
    staffAppendOnce(schoolIds, schoolId);
    QStringList schoolNames = readStringList(profile.value(u"schoolNames"_s));
    staffAppendOnce(schoolNames, schoolName);
    // Archiving twice leaves one entry and restoring removes every copy, so either can be repeated
    // with the same result.
    QStringList archived = readStringList(profile.value(u"archivedSchoolIds"_s));
    if (archive)
        staffAppendOnce(archived, schoolId);
    else
        archived.removeAll(schoolId);
    return {{u"schoolIds"_s, staffTexts(schoolIds)},
            {u"schoolNames"_s, staffTexts(schoolNames)},
            {u"archivedSchoolIds"_s, staffTexts(archived)},
            {u"updatedAt"_s, staffNow()}};
}

} // namespace

// A form for comparing only; the callers here never store it.
QString ManagerTeacherStaff::normalized(const QVariant &value)
{
    return RecordText::of(value).trimmed().toLower();
}

// A null part is written as the word null, so it differs from an empty text: grade g1 with a null
// section and Math gives "g1|null|Math", with an empty section "g1||Math". The school isn't part
// of the key, so keys can be compared only among entries of one school.
QString ManagerTeacherStaff::keyOf(const QVariantMap &entry)
{
    QStringList parts;
    for (const QString &key : {u"gradeId"_s, u"sectionId"_s, u"subject"_s}) {
        const QVariant value = entry.value(key);
        parts << (NorvoDocumentValues::isNullValue(value) ? u"null"_s : RecordText::of(value));
    }
    return parts.join(u'|');
}

// School and subject must match; grade and section match by id or, failing that, by name. An entry
// with gradeId "g1" and one without an id are the same grade when both are named "Grade 1". Two
// different ids also fall through to the names.
bool ManagerTeacherStaff::sameTarget(const QVariantMap &a, const QVariantMap &b)
{
    const auto same = [&](const QString &key) { return normalized(a.value(key)) == normalized(b.value(key)); };
    // An empty id never counts as a match, or two entries without ids would pass as the same grade
    // whatever their names.
    const auto sameId = [&](const QString &key) {
        const QString id = normalized(a.value(key));
        return !id.isEmpty() && id == normalized(b.value(key));
    };
    return same(u"schoolId"_s) && same(u"subject"_s) && (sameId(u"gradeId"_s) || same(u"gradeName"_s))
           && (sameId(u"sectionId"_s) || same(u"sectionName"_s));
}

QCoro::Task<QList<NorvoDoc>> ManagerTeacherStaff::findUserProfilesByIdentity(QString email, QString uid,
                                                                             QString username)
{
    // Runs one query for each known identity and gathers the results, since a person's documents
    // need not share all three fields. The order is uid, e-mail, username, and a document found
    // twice keeps its first place.
    QList<NorvoDoc> found;
    QSet<QString> seen;
    const QList<QPair<QString, QString>> lookups{
        {u"uid"_s, uid.trimmed()}, {u"email"_s, email.trimmed()}, {u"username"_s, username.trimmed()}};
    for (const auto &[field, value] : lookups) {
        // An equality query on an empty text would bring in unrelated accounts whose field is
        // empty.
        if (value.isEmpty())
            continue;
        const QVariantMap equals{{field, value}};
        const QList<NorvoDoc> docs = co_await NorvoDocumentStore::docsWhere(kStaffUsers, equals);
        for (const NorvoDoc &doc : docs) {
            // Another role's account under the same address is never the teacher's.
            if (!staffIsTeacher(doc.data) || seen.contains(doc.id))
                continue;
            seen.insert(doc.id);
            found.append(doc);
        }
    }
    co_return found;
}

// One trace of the school is enough: the single `schoolId`, the `schoolIds` list or an assignment
// entry. `archivedSchoolIds` isn't looked at on purpose of the restore, which has to write
// profiles already archived in this school.
bool ManagerTeacherStaff::writableInSchool(const QVariantMap &profile, const QString &schoolId)
{
    if (!staffIsTeacher(profile))
        return false;
    if (RecordText::of(profile, u"schoolId"_s).trimmed() == schoolId.trimmed())
        return true;
    for (const QString &id : readStringList(profile.value(u"schoolIds"_s))) {
        if (id.trimmed() == schoolId.trimmed())
            return true;
    }
    const QList<QVariantMap> entries = readAssignments(profile.value(u"assignments"_s));
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QVariantMap &entry) {
        return RecordText::of(entry, u"schoolId"_s).trimmed() == schoolId.trimmed();
    });
}

// ---------------------------------------------------------------------------------------------
// New account

QVariantMap ManagerTeacherStaff::newTeacherProfile(const QString &uid, const QString &name, const QString &email,
                                                   const QString &schoolId, const QString &schoolName)
{
    // Both name fields are filled because readers look for `fullName` first and `name` second.
    // With no assignments yet, the teacher still shows in the school, as belongsToSchool asks only
    // for the school lists.
    return {{u"uid"_s, uid},
            {u"fullName"_s, name},
            {u"name"_s, name},
            {u"email"_s, email},
            {u"username"_s, email},
            {u"role"_s, u"teacher"_s},
            {u"isActive"_s, true},
            {u"schoolIds"_s, QVariantList{schoolId}},
            {u"schoolNames"_s, QVariantList{schoolName}},
            {u"subjects"_s, QVariantList()},
            {u"assignments"_s, QVariantList()},
            {u"createdAt"_s, staffNow()},
            {u"updatedAt"_s, staffNow()}};
}

// Creates the sign-in account first and the `users` document second, because the document is
// stored under the account's uid. If the second step fails, a new try with the same e-mail and
// password finds the account and writes the missing profile. Returns the uid.
QCoro::Task<QString> ManagerTeacherStaff::createNewTeacher(QString schoolId, QString schoolName, QString fullName,
                                                           QString email, QString password)
{
    const QString name = fullName.trimmed();
    email = email.trimmed().toLower();
    // The password is measured and used as typed, since spaces belong to it, while name and e-mail
    // are trimmed first.
    if (name.isEmpty() || email.isEmpty() || password.size() < minimumPasswordLength)
        throw NorvoError(u"تحقق من الاسم والبريد وكلمة المرور"_s);

    // Firebase signs in the user it creates, so these calls go through the session-keeping
    // instance and not through the manager's own sign-in.
    const FirebaseAuth &auth = FirebaseAuth::sessionKeepingInstance();
    QString uid;
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // recovery runs after the block.
    std::optional<FirebaseAuthException> used;
    try {
        const UserCredential created = co_await auth.createUserWithEmailAndPassword(email, password);
        if (created.user)
            uid = created.user->uid();
    } catch (const FirebaseAuthException &e) {
        // Other refusals, such as a weak password, go to the caller unchanged.
        if (e.code() != u"email-already-in-use"_s)
            throw;
        used = e;
    }
    if (used) {
        // An account whose profile write failed earlier has no users document: the password typed
        // now opens it in a second session, and its profile is written after all.
        if (co_await UserAccountProvisioningService::usernameTaken(email))
            throw *used;
        // When the sign-in is refused, the caller gets the first error, that the e-mail is in use,
        // and not the one about the sign-in.
        bool opened = false;
        try {
            const UserCredential signedIn = co_await auth.signInWithEmailAndPassword(email, password);
            if (signedIn.user) {
                uid = signedIn.user->uid();
                opened = true;
            }
        } catch (const FirebaseAuthException &) {
        }
        if (!opened)
            throw *used;
        // A profile already stored under this uid must not be written over: newTeacherProfile
        // would empty its subjects and assignments.
        const std::optional<QVariantMap> existing = co_await NorvoDocumentStore::get(kStaffUsers, uid);
        if (existing)
            throw *used;
    }
    // Without a uid the profile would have no document id to go under.
    if (uid.isEmpty())
        throw NorvoError(u"تعذر إنشاء معرّف الحساب"_s);
    co_await staffDoc(kStaffUsers, uid).set(newTeacherProfile(uid, name, email, schoolId, schoolName), SetOptions{true});
    co_return uid;
}

// ---------------------------------------------------------------------------------------------
// Import

QCoro::Task<ManagerTeacherStaff::ImportScope> ManagerTeacherStaff::importScope(QString schoolId)
{
    // Two sources are tried in order: a configured branch imports from the other branches, any
    // other school from the schools of its investor. In both cases the school itself is left out
    // and an empty list is refused, so a returned scope holds at least one school.
    ImportScope scope;
    const QSet<QString> branches = co_await DovraneStructureService::configuredSchoolIds();
    if (branches.contains(schoolId)) {
        scope.branchMode = true;
        for (const QString &id : branches) {
            if (id != schoolId)
                scope.schoolIds.append(id);
        }
        // The branches come from a set without a fixed order; sorting gives the same scope each
        // time.
        std::sort(scope.schoolIds.begin(), scope.schoolIds.end());
        if (scope.schoolIds.isEmpty())
            throw NorvoError(u"اربط فروع الدوفران الثلاثة من مدير النظام أولاً"_s, importRefusalCode);
        co_return scope;
    }
    const QVariantMap arguments{{u"p_school_id"_s, schoolId}};
    const QVariant answer = co_await NorvoBackend::instance().rest().rpc(u"norvo_manager_investor_schools"_s, arguments);
    const QVariantMap investor = answer.toMap();
    // An answer that isn't a map turns into an empty one and ends here too, as a school without an
    // investor.
    if (RecordText::of(investor, u"investorId"_s).trimmed().isEmpty())
        throw NorvoError(u"هذه المدرسة غير مرتبطة بمستثمر رئيسي"_s, importRefusalCode);
    scope.schoolIds = readStringList(investor.value(u"schoolIds"_s));
    scope.schoolIds.removeAll(schoolId);
    if (scope.schoolIds.isEmpty())
        throw NorvoError(u"لا توجد مدارس أخرى متاحة للاستيراد"_s, importRefusalCode);
    co_return scope;
}

// Names the schools the teacher would come from, pairing ids and names by position. With ids [A,
// B, C], names [North, South] and a scope of B and C, B gives "South" and C is beyond the shorter
// list, so the text is "South". When no name is found, a branch gets a fixed phrase and other
// schools get all the stored names.
QString ManagerTeacherStaff::candidateDetail(const QVariantMap &teacher, const ImportScope &scope)
{
    const QStringList ids = readStringList(teacher.value(u"schoolIds"_s));
    const QStringList names = readStringList(teacher.value(u"schoolNames"_s));
    QStringList found;
    for (qsizetype i = 0; i < ids.size() && i < names.size(); ++i) {
        if (!scope.schoolIds.contains(ids.at(i)))
            continue;
        const QString name = names.at(i).trimmed();
        if (!name.isEmpty())
            staffAppendOnce(found, name);
    }
    if (!found.isEmpty())
        return found.join(u"، "_s);
    return scope.branchMode ? u"مدرس مرتبط بأحد فروع الدوفران"_s : names.join(u"، "_s);
}

QList<ManagerTeacherStaff::ImportCandidate> ManagerTeacherStaff::importCandidates(const QList<NorvoDoc> &teachers,
                                                                                 const QString &schoolId,
                                                                                 const ImportScope &scope)
{
    QList<QPair<QString, ImportCandidate>> sorted;
    for (const NorvoDoc &doc : teachers) {
        const QVariant deleted = doc.data.value(u"_deleted"_s);
        if ((deleted.typeId() == QMetaType::Bool && deleted.toBool()) || RecordText::isFalse(doc.data, u"isActive"_s))
            continue;
        const QStringList ids = readStringList(doc.data.value(u"schoolIds"_s));
        // A teacher archived in this school is still listed in `schoolIds`, so it is passed over
        // as well; it comes back through the restore and not through an import.
        if (ids.contains(schoolId))
            continue;
        // One school in common with the scope is enough, whatever other schools the teacher has.
        if (std::none_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return scope.schoolIds.contains(id); }))
            continue;
        ImportCandidate candidate{doc.id, staffName(doc.data, u"مدرس"_s), candidateDetail(doc.data, scope)};
        // The sort key has no substitute name, so teachers without a name come first instead of
        // being sorted among the real names.
        sorted.append({staffName(doc.data, QString()), candidate});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ImportCandidate> candidates;
    for (const auto &entry : sorted)
        candidates.append(entry.second);
    return candidates;
}

QCoro::Task<QList<ManagerTeacherStaff::ImportCandidate>> ManagerTeacherStaff::loadImportCandidates(QString schoolId,
                                                                                                  ImportScope scope)
{
    // The teachers of the schools it imports from, which the manager reads through the backend's
    // checked list only: it lists no other account outside its schools.
    const QVariantMap arguments{{u"p_school_id"_s, schoolId}};
    const QVariant answer = co_await NorvoBackend::instance().rest().rpc(u"norvo_manager_import_teachers_v1"_s, arguments);
    // Each row holds an `id` and a `data` map; in the shape of a NorvoDoc they go through the same
    // filter and sorting as any other list of teachers.
    QList<NorvoDoc> teachers;
    for (const QVariant &row : answer.toList())
        teachers.append({RecordText::of(row.toMap(), u"id"_s), row.toMap().value(u"data"_s).toMap()});
    co_return importCandidates(teachers, schoolId, scope);
}

// A teacher with no link to the school yet fails writableInSchool, so no profile is written from
// here: the backend function does the import, and its error reaches the caller.
QCoro::Task<> ManagerTeacherStaff::importTeacher(QString schoolId, QString schoolName, QString teacherId)
{
    const QVariantMap arguments{
        {u"p_school_id"_s, schoolId}, {u"p_school_name"_s, schoolName}, {u"p_teacher_id"_s, teacherId}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_manager_import_teacher"_s, arguments);
}

// ---------------------------------------------------------------------------------------------
// Subject transfer

QList<QVariantMap> ManagerTeacherStaff::schoolEntries(const TeacherViewData &teacher, const QString &schoolId)
{
    // Reads the profile kept in the view, which for a person with several documents is that of the
    // first one met, while `subjects` is merged from them all.
    QList<QVariantMap> entries;
    for (const QVariantMap &entry : readAssignments(teacher.profile.value(u"assignments"_s))) {
        if (RecordText::of(entry, u"schoolId"_s) == schoolId)
            entries.append(entry);
    }
    return entries;
}

QList<TeacherViewData> ManagerTeacherStaff::transferCandidates(const TeacherViewData &giving,
                                                               const QList<TeacherViewData> &all)
{
    QList<TeacherViewData> candidates;
    for (const TeacherViewData &teacher : all) {
        const QVariant deleted = teacher.profile.value(u"_deleted"_s);
        // The giving teacher is recognised by the document id alone, which relies on `all` holding
        // each person once.
        if (teacher.documentId == giving.documentId || !teacher.active
            || (deleted.typeId() == QMetaType::Bool && deleted.toBool()))
            continue;
        candidates.append(teacher);
    }
    return candidates;
}

// Builds the profile fields of a teacher who loses `target`. A subject goes only with its last
// entry: from Math in 1A and Math in 1B, taking 1A leaves the 1B entry and the subject Math.
QVariantMap ManagerTeacherStaff::givingFields(const QVariantMap &profile, const QVariantMap &target,
                                              const QString &schoolId, const QString &schoolName)
{
    QList<QVariantMap> kept;
    for (const QVariantMap &entry : readAssignments(profile.value(u"assignments"_s))) {
        if (!sameTarget(entry, target))
            kept.append(entry);
    }
    // The school stays linked even when no entry is left, so giving away the last subject doesn't
    // remove the teacher from the school.
    QStringList schoolIds = readStringList(profile.value(u"schoolIds"_s));
    staffAppendOnce(schoolIds, schoolId);
    QStringList schoolNames = readStringList(profile.value(u"schoolNames"_s));
    staffAppendOnce(schoolNames, schoolName);
    return {{u"assignments"_s, staffEntries(kept)},
            {u"schoolIds"_s, staffTexts(schoolIds)},
            {u"schoolNames"_s, staffTexts(schoolNames)},
            {u"subjects"_s, staffTexts(staffDistinct(kept, u"subject"_s))},
            {u"updatedAt"_s, staffNow()}};
}

// The school lists keep what the account had and gain its entries' schools: rebuilt from the entries
// alone they would drop schools the account is listed in without teaching there, removed ones too.
QVariantMap ManagerTeacherStaff::receivingFields(const QVariantMap &profile, const QVariantMap &target,
                                                 const QStringList &lineage)
{
    QList<QVariantMap> entries = readAssignments(profile.value(u"assignments"_s));
    // An account that already holds the entry isn't given a second copy, so a repeated transfer
    // adds nothing.
    if (!staffHoldsTarget(profile, target))
        entries.append(target);
    const QStringList schoolIds =
        staffDistinct(entries, u"schoolId"_s, staffOrderedSet(readStringList(profile.value(u"schoolIds"_s))));
    const QStringList schoolNames =
        staffDistinct(entries, u"schoolName"_s, staffOrderedSet(readStringList(profile.value(u"schoolNames"_s))));
    return {{u"assignments"_s, staffEntries(entries)},
            {u"schoolIds"_s, staffTexts(schoolIds)},
            {u"schoolNames"_s, staffTexts(schoolNames)},
            {u"subjects"_s, staffTexts(staffDistinct(entries, u"subject"_s))},
            {u"teacherLineageIds"_s, staffTexts(staffOrderedSet(lineage))},
            {u"updatedAt"_s, staffNow()}};
}

// Collects the ids under which one person may appear, the view's document id first. The list grows
// during the loop and each document's uid is compared with all of it: if d2 is found by e-mail, a
// later document whose uid is "d2" joins as well. The result therefore depends on the order of
// `search`.
QStringList ManagerTeacherStaff::identitiesOf(const TeacherViewData &teacher, const QList<NorvoDoc> &search)
{
    QStringList ids{teacher.documentId};
    const QString uid = RecordText::of(teacher.profile, u"uid"_s).trimmed();
    if (!uid.isEmpty())
        staffAppendOnce(ids, uid);
    const QString email = normalized(teacher.email);
    const QString username = normalized(teacher.username);
    for (const NorvoDoc &doc : search) {
        const QString docUid = normalized(doc.data.value(u"uid"_s));
        const bool sameUid = !docUid.isEmpty()
                             && std::any_of(ids.cbegin(), ids.cend(),
                                            [&](const QString &id) { return normalized(id) == docUid; });
        // Blank e-mails and usernames are left out of the comparison, or two accounts lacking them
        // would pass as one person.
        if (sameUid || (!email.isEmpty() && normalized(doc.data.value(u"email"_s)) == email)
            || (!username.isEmpty() && normalized(doc.data.value(u"username"_s)) == username))
            staffAppendOnce(ids, doc.id);
    }
    return ids;
}

// Moves one assignment: the entry leaves the giving profiles and joins the receiving ones, then
// the schedule rows and the students' timetables get the new teacher, and a history record is
// added. Reads are mixed with the batch's set calls, but nothing is written before the commit, so
// an error up to that point leaves the backend as it was.
QCoro::Task<> ManagerTeacherStaff::transferAssignment(QString schoolId, QString schoolName, TeacherViewData giving,
                                                      TeacherViewData receiving, QVariantMap target)
{
    const QString givingUid = RecordText::of(giving.profile, u"uid"_s).trimmed();
    const QList<NorvoDoc> search = co_await findUserProfilesByIdentity(giving.email, givingUid, giving.username);
    QStringList givingIds = identitiesOf(giving, search);
    // Matched against the same search, so the receiver's documents are known before the loop below
    // adds more giving ids.
    const QStringList receivingIds = identitiesOf(receiving, search);
    // Any further document from the search that holds the entry has to lose it too, or the subject
    // would keep two teachers. Those of the receiver are left out, as they are to hold it.
    for (const NorvoDoc &doc : search) {
        if (receivingIds.contains(doc.id) || !staffHoldsTarget(doc.data, target))
            continue;
        staffAppendOnce(givingIds, doc.id);
        const QString uid = RecordText::of(doc.data, u"uid"_s).trimmed();
        if (!uid.isEmpty() && !receivingIds.contains(uid))
            staffAppendOnce(givingIds, uid);
    }

    const QString receivingUid = RecordText::of(receiving.profile, u"uid"_s).trimmed();
    // The uid is preferred, and the document id stands in when the profile has none. This one
    // value goes into the schedules, the timetables and the history alike.
    const QString newTeacherId = receivingUid.isEmpty() ? receiving.documentId : receivingUid;
    const QString newTeacherName = receiving.name;
    QStringList lineage = readStringList(receiving.profile.value(u"teacherLineageIds"_s));
    // The giver's ids and the giver's own lineage are both handed on, so the chain isn't lost:
    // after A gives to B and B gives to C, the lineage of C holds B and A. receivingFields removes
    // repeats.
    lineage += givingIds;
    lineage += readStringList(giving.profile.value(u"teacherLineageIds"_s));

    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    QStringList writtenGiving;
    for (const QString &id : givingIds) {
        const std::optional<QVariantMap> profile = co_await staffWritableProfile(id, schoolId);
        if (!profile)
            continue;
        // The map holds only the changed fields, so the write has to merge: without
        // SetOptions{true} the name, role and e-mail would be lost.
        batch.set(staffDoc(kStaffUsers, id), givingFields(*profile, target, schoolId, schoolName), SetOptions{true});
        // Only these profiles are read again after the commit; ids without a writable profile stay
        // in `givingIds` for the schedule search.
        writtenGiving.append(id);
    }
    for (const QString &id : receivingIds) {
        const std::optional<QVariantMap> profile = co_await staffWritableProfile(id, schoolId);
        if (!profile)
            continue;
        batch.set(staffDoc(kStaffUsers, id), receivingFields(*profile, target, lineage), SetOptions{true});
    }

    const QString sectionId = RecordText::of(target, u"sectionId"_s);
    const QString subject = RecordText::of(target, u"subject"_s);
    // A row's owner may be recorded as a document id or as a uid, so the rows of each giving id
    // are fetched.
    for (const QString &id : givingIds) {
        const QVariantMap ofOwner{{u"ownerId"_s, id}};
        const QList<NorvoDoc> rows = co_await NorvoDocumentStore::docsWhere(u"schedules"_s, ofOwner);
        for (const NorvoDoc &row : rows) {
            // The query filters by owner only; this keeps the owner's rows of other schools,
            // sections and subjects with the giving teacher.
            if (RecordText::of(row.data, u"schoolId"_s) != schoolId
                || RecordText::of(row.data, u"sectionId"_s) != sectionId
                || RecordText::of(row.data, u"subject"_s) != subject)
                continue;
            // `ownerId` has to change along with `teacherId`, as the next transfer finds its rows
            // by the owner.
            const QVariantMap moved{{u"ownerId"_s, newTeacherId},
                                    {u"teacherId"_s, newTeacherId},
                                    {u"teacherName"_s, newTeacherName},
                                    {u"updatedAt"_s, staffNow()}};
            batch.set(staffDoc(u"schedules"_s, row.id), moved, SetOptions{true});
        }
    }

    const QVariantMap ofSchool{{u"schoolId"_s, schoolId}};
    const QList<NorvoDoc> timetables = co_await NorvoDocumentStore::docsWhere(u"student_schedules"_s, ofSchool);
    for (const NorvoDoc &timetable : timetables) {
        if (RecordText::of(timetable.data, u"gradeName"_s) != RecordText::of(target, u"gradeName"_s))
            continue;
        // A section matches by id or by name, so a renamed section is found by its id and a
        // timetable without the id by its name.
        if (RecordText::of(timetable.data, u"sectionId"_s) != sectionId
            && RecordText::of(timetable.data, u"sectionName"_s) != RecordText::of(target, u"sectionName"_s))
            continue;
        const QVariant stored = timetable.data.value(u"lessonAssignments"_s);
        if (!NorvoDocumentValues::isMap(stored))
            continue;
        QVariantMap lessonAssignments = stored.toMap();
        bool changed = false;
        // The map goes from a day to its list of lessons; values of another shape are passed over
        // and written back as they were.
        for (auto day = lessonAssignments.begin(); day != lessonAssignments.end(); ++day) {
            if (!NorvoDocumentValues::isList(day.value()))
                continue;
            QVariantList lessons = day.value().toList();
            bool dayChanged = false;
            for (QVariant &lesson : lessons) {
                if (!NorvoDocumentValues::isMap(lesson))
                    continue;
                // toMap and toList give copies, so a changed lesson is put back into its list and
                // the list back into its day. Without both steps the timetable would be written
                // unchanged.
                QVariantMap map = lesson.toMap();
                // Both conditions are needed: the giver's other subjects stay, and so do lessons
                // of this subject taught by someone else.
                if (!givingIds.contains(RecordText::of(map, u"teacherId"_s)) || RecordText::of(map, u"subject"_s) != subject)
                    continue;
                map.insert(u"teacherId"_s, newTeacherId);
                map.insert(u"teacherName"_s, newTeacherName);
                lesson = map;
                dayChanged = true;
            }
            if (dayChanged) {
                day.value() = lessons;
                changed = true;
            }
        }
        // Timetables without a moved lesson aren't written, which keeps their `updatedAt` and
        // leaves them out of the batch.
        if (changed) {
            const QVariantMap moved{{u"lessonAssignments"_s, lessonAssignments}, {u"updatedAt"_s, staffNow()}};
            batch.set(staffDoc(u"student_schedules"_s, timetable.id), moved, SetOptions{true});
        }
    }

    const QVariantMap history{
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, schoolName},
        {u"action"_s, u"transfer_assignment"_s},
        {u"status"_s, u"transferred"_s},
        {u"oldTeacherId"_s, givingUid.isEmpty() ? giving.documentId : givingUid},
        {u"oldTeacherName"_s, giving.name},
        {u"newTeacherId"_s, newTeacherId},
        {u"newTeacherName"_s, newTeacherName},
        {u"assignments"_s, QVariantList{target}},
        {u"subject"_s, subject},
        {u"gradeName"_s, RecordText::of(target, u"gradeName"_s)},
        {u"sectionName"_s, RecordText::of(target, u"sectionName"_s)},
        {u"performedBy"_s, NorvoDocumentStore::currentUserId()},
        {u"createdAt"_s, staffNow()}};
    // doc() without an id makes a new document, so each transfer has a record of its own. Being in
    // the same batch, it is stored only together with the move.
    batch.set(NorvoFirestoreCompat::instance().collection(u"teacher_transfer_history"_s).doc(), history);
    co_await batch.commit();

    // A screen that wrote a giving account meanwhile may have put the entry back.
    for (const QString &id : writtenGiving) {
        // Builds the fields from the profile just read, so other changes saved in the meantime are
        // kept and only the returned entry is taken out. This is done once for each profile, not
        // repeated until it holds.
        const std::optional<QVariantMap> fresh = co_await NorvoDocumentStore::get(kStaffUsers, id);
        if (fresh && staffHoldsTarget(*fresh, target))
            co_await staffDoc(kStaffUsers, id).set(givingFields(*fresh, target, schoolId, schoolName), SetOptions{true});
    }
}

// ---------------------------------------------------------------------------------------------
// Removal and restore

QCoro::Task<QStringList> ManagerTeacherStaff::removalIdentities(TeacherViewData teacher)
{
    // The document id always comes first, so the list is never empty. Unlike identitiesOf, a
    // document's uid is compared only with the teacher's own and not with the ids gathered so far,
    // so a match by e-mail brings in no further documents through its id.
    QStringList ids{teacher.documentId};
    const QString uid = RecordText::of(teacher.profile, u"uid"_s);
    const QString lowerUid = uid.trimmed().toLower();
    if (!lowerUid.isEmpty())
        staffAppendOnce(ids, lowerUid);
    const QString email = normalized(teacher.email);
    const QString username = normalized(teacher.username);
    const QList<NorvoDoc> search = co_await findUserProfilesByIdentity(teacher.email, uid, teacher.username);
    for (const NorvoDoc &doc : search) {
        if ((!lowerUid.isEmpty() && normalized(doc.data.value(u"uid"_s)) == lowerUid)
            || (!email.isEmpty() && normalized(doc.data.value(u"email"_s)) == email)
            || (!username.isEmpty() && normalized(doc.data.value(u"username"_s)) == username))
            staffAppendOnce(ids, doc.id);
    }
    co_return ids;
}

QCoro::Task<bool> ManagerTeacherStaff::holdsSchoolEntries(QStringList identities, QString schoolId)
{
    // Asks the stored profiles and not the view, as an entry may have been added since the list
    // was loaded. The first entry in the school settles the answer; ids without a document are
    // skipped.
    for (const QString &id : identities) {
        const std::optional<QVariantMap> profile = co_await NorvoDocumentStore::get(kStaffUsers, id);
        if (!profile)
            continue;
        const QList<QVariantMap> entries = readAssignments(profile->value(u"assignments"_s));
        if (std::any_of(entries.cbegin(), entries.cend(),
                        [&](const QVariantMap &entry) { return RecordText::of(entry, u"schoolId"_s) == schoolId; }))
            co_return true;
    }
    co_return false;
}

QCoro::Task<> ManagerTeacherStaff::archiveTeacher(QString schoolId, QString schoolName, TeacherViewData teacher,
                                                  QStringList identities)
{
    // Changes the school lists only: assignments and `isActive` stay as they are, and the history
    // says so with `accountDisabled` false. Entries in the school aren't checked here, so a caller
    // that wants none left has to ask holdsSchoolEntries first.
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    for (const QString &id : identities) {
        const std::optional<QVariantMap> profile = co_await staffWritableProfile(id, schoolId);
        if (!profile)
            continue;
        batch.set(staffDoc(kStaffUsers, id), archiveFields(*profile, schoolId, schoolName, true), SetOptions{true});
    }
    const QString lowerUid = RecordText::of(teacher.profile, u"uid"_s).trimmed().toLower();
    // Keeps the whole list of identities, those skipped above included, because the restore starts
    // from this record and not from a new search.
    const QVariantMap history{{u"schoolId"_s, schoolId},
                              {u"schoolName"_s, schoolName},
                              {u"action"_s, u"archive_teacher"_s},
                              {u"status"_s, u"archived"_s},
                              {u"oldTeacherId"_s, lowerUid.isEmpty() ? teacher.documentId : lowerUid},
                              {u"oldTeacherName"_s, teacher.name},
                              {u"teacherIdentityIds"_s, staffTexts(identities)},
                              {u"accountDisabled"_s, false},
                              {u"performedBy"_s, NorvoDocumentStore::currentUserId()},
                              {u"createdAt"_s, staffNow()}};
    batch.set(NorvoFirestoreCompat::instance().collection(u"teacher_transfer_history"_s).doc(), history);
    co_await batch.commit();
}

QCoro::Task<> ManagerTeacherStaff::restoreArchivedTeacher(QString schoolId, QString schoolName, QString historyId,
                                                          QVariantMap record)
{
    // Takes the ids from the record, without blanks or repeats. `oldTeacherId` is added after
    // them, so a record without the list can still lead to a profile.
    QStringList ids;
    for (const QVariant &id : RecordText::list(record, u"teacherIdentityIds"_s)) {
        const QString text = RecordText::of(id);
        if (!text.isEmpty())
            staffAppendOnce(ids, text);
    }
    const QString oldTeacherId = RecordText::of(record, u"oldTeacherId"_s);
    if (!oldTeacherId.isEmpty())
        staffAppendOnce(ids, oldTeacherId);

    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    for (const QString &id : ids) {
        // The school is still in `schoolIds` after archiving, so the profile passes this check; a
        // document deleted since is skipped.
        const std::optional<QVariantMap> profile = co_await staffWritableProfile(id, schoolId);
        if (!profile)
            continue;
        batch.set(staffDoc(kStaffUsers, id), archiveFields(*profile, schoolId, schoolName, false), SetOptions{true});
    }
    // Updates the removal's own record instead of adding a second one, and the merge keeps who
    // removed the teacher and when. In one batch with the profiles, the status can't say restored
    // while they are still archived.
    const QVariantMap restored{{u"status"_s, u"restored"_s},
                               {u"restoredBy"_s, NorvoDocumentStore::currentUserId()},
                               {u"restoredAt"_s, staffNow()}};
    batch.set(staffDoc(u"teacher_transfer_history"_s, historyId), restored, SetOptions{true});
    co_await batch.commit();
}
