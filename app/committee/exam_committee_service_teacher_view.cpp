// The teacher's side of the committees: which committees serve the teacher's schools (active ones
// whose administrator left them open to teachers), the links to write to them, and the count of
// the teacher's unread committee messages.
#include "committee/exam_committee_live_value.h"
#include "committee/exam_committee_service.h"

#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kTeacherViewCommitteeRole = u"examCommittee"_s;

// Only the role is filtered in the query. The two flags are tested afterwards in
// teacherViewCommitteeOpen, because an equality filter would not return documents that lack the
// field.
Query teacherViewCommittees()
{
    return NorvoFirestoreCompat::instance().collection(u"users"_s).where(u"role"_s, kTeacherViewCommitteeRole);
}

// A committee the teacher sees: its account is active and the administrator left it open to
// teachers (a missing flag counts as on).
bool teacherViewCommitteeOpen(const QVariantMap &committee)
{
    return !RecordText::isFalse(committee, u"isActive"_s) && !RecordText::isFalse(committee, u"teacherPortalEnabled"_s);
}

// Tells whether at least one open committee shares a school with the teacher. The teacher's
// schools are read anew for each committee snapshot, and the first shared school ends the search.
QCoro::Task<QVariant> teacherViewEnabledFor(QString teacherUid, QuerySnapshot committees)
{
    const QStringList schools = co_await ExamCommitteeService::_teacherSchoolIds(teacherUid);
    if (schools.isEmpty())
        co_return QVariant(false);
    for (const QueryDocumentSnapshot &document : committees.documents()) {
        const QVariantMap committee = document.data();
        if (!teacherViewCommitteeOpen(committee))
            continue;
        const QStringList served = ExamCommitteeService::stringList(committee.value(u"schoolIds"_s));
        if (std::any_of(served.begin(), served.end(), [&schools](const QString &id) { return schools.contains(id); }))
            co_return QVariant(true);
    }
    co_return QVariant(false);
}

// Counts a message as read only when isRead is a real boolean true. Three messages with true,
// false and no such field give 2. Nothing is awaited; it is a coroutine so that it can be handed
// to ExamCommitteeLiveValue::over.
QCoro::Task<QVariant> teacherViewUnreadOf(QuerySnapshot messages)
{
    int unread = 0;
    for (const QueryDocumentSnapshot &document : messages.documents()) {
        const QVariant isRead = document.data().value(u"isRead"_s);
        if (!(isRead.typeId() == QMetaType::Bool && isRead.toBool()))
            ++unread;
    }
    co_return QVariant(unread);
}

} // namespace

QSharedPointer<ExamCommitteeLiveValue> ExamCommitteeService::teacherUnreadCount(const QString &teacherUid)
{
    // A blank id gets a fixed zero, and no message stream is opened for it.
    if (teacherUid.trimmed().isEmpty())
        return ExamCommitteeLiveValue::once(0);
    return ExamCommitteeLiveValue::over(teacherMessages(teacherUid), &teacherViewUnreadOf);
}

QSharedPointer<ExamCommitteeLiveValue> ExamCommitteeService::teacherCommitteeEnabled(const QString &teacherUid)
{
    if (teacherUid.trimmed().isEmpty())
        return ExamCommitteeLiveValue::once(false);
    // The id is captured by value because the callback outlives this call. The lambda only
    // forwards to a coroutine that takes its arguments by value, so nothing depends on the
    // lambda's captures once that coroutine is suspended.
    return ExamCommitteeLiveValue::over(teacherViewCommittees().snapshots(), [teacherUid](QuerySnapshot committees) {
        return teacherViewEnabledFor(teacherUid, std::move(committees));
    });
}

// Collects the teacher's schools from three places: schoolIds, schoolId and the assignments. With
// schoolIds s1, schoolId s2 and assignments in s1 and s3, the result is s1, s2, s3. An unknown
// teacher gives an empty list.
QCoro::Task<QStringList> ExamCommitteeService::_teacherSchoolIds(QString teacherUid)
{
    teacherUid = teacherUid.trimmed();
    if (teacherUid.isEmpty())
        co_return QStringList();
    const CollectionReference users = NorvoFirestoreCompat::instance().collection(u"users"_s);
    std::optional<QVariantMap> teacher = (co_await users.doc(teacherUid).get()).data();
    // The account document may be stored under another id than the uid, so its uid field is tried
    // second. This costs an extra query only when the direct read finds nothing.
    if (!teacher) {
        const QuerySnapshot byUid = co_await users.where(u"uid"_s, teacherUid).limit(1).get();
        if (byUid.isEmpty())
            co_return QStringList();
        teacher = byUid.documents().first().data();
    }
    QStringList schools = stringList(teacher->value(u"schoolIds"_s));
    // Skips blanks and schools already listed, so later sources only add to the order set by
    // schoolIds.
    const auto add = [&schools](const QString &id) {
        if (!id.isEmpty() && !schools.contains(id))
            schools.append(id);
    };
    add(RecordText::of(*teacher, u"schoolId"_s).trimmed());
    for (const QVariant &entry : RecordText::list(*teacher, u"assignments"_s))
        if (NorvoDocumentValues::isMap(entry))
            add(RecordText::of(entry.toMap(), u"schoolId"_s).trimmed());
    co_return schools;
}

// Builds one link per school that has at least one open committee, sorted by school name. Names
// are gathered first, so the second half works without further reads.
QCoro::Task<QList<QVariantMap>> ExamCommitteeService::committeeLinksForTeacher(QString teacherUid)
{
    const QStringList schools = co_await _teacherSchoolIds(teacherUid);
    if (schools.isEmpty())
        co_return QList<QVariantMap>();
    const QuerySnapshot committees = co_await teacherViewCommittees().get();
    // The id cannot be blank here, since _teacherSchoolIds would have returned no schools. If no
    // document has this id, the map is empty and the names come from the schools collection.
    const DocumentSnapshot own =
        co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(teacherUid.trimmed()).get();

    // Names the teacher's assignments give (a later one of a school wins), then the schools' own.
    QHash<QString, QString> names;
    for (const QVariantMap &assignment : assignmentsForTeacher(own.data().value_or(QVariantMap()))) {
        const QString id = RecordText::of(assignment, u"schoolId"_s).trimmed();
        const QString name = RecordText::of(assignment, u"schoolName"_s).trimmed();
        if (!id.isEmpty() && !name.isEmpty())
            names.insert(id, name);
    }
    // Reads a school document only for a school that is still unnamed, one after the other, so
    // named assignments save reads.
    for (const QString &id : schools) {
        if (names.contains(id))
            continue;
        const DocumentSnapshot school = co_await NorvoFirestoreCompat::instance().collection(u"schools"_s).doc(id).get();
        const QString name =
            RecordText::first(school.data().value_or(QVariantMap()), {u"name"_s, u"schoolName"_s}).trimmed();
        if (!name.isEmpty())
            names.insert(id, name);
    }

    QList<QVariantMap> links;
    for (const QString &schoolId : schools) {
        QVariantList serving;
        QStringList committeeNames;
        for (const QueryDocumentSnapshot &document : committees.documents()) {
            const QVariantMap committee = document.data();
            if (!teacherViewCommitteeOpen(committee) || !stringList(committee.value(u"schoolIds"_s)).contains(schoolId))
                continue;
            const QString name =
                RecordText::first(committee, {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s).trimmed();
            // A stored name made up of spaces is empty after trimming, and such a committee is
            // left out because the link would have nothing to show.
            if (name.isEmpty())
                continue;
            serving.append(QVariantMap{{u"uid"_s, RecordText::first(committee, {u"uid"_s}, document.id())},
                                       {u"name"_s, name}});
            // Names are listed once, but every committee keeps its own entry. Two committees with
            // the same name give two entries in committees and one in committeeNames.
            if (!committeeNames.contains(name))
                committeeNames.append(name);
        }
        if (serving.isEmpty())
            continue;
        // A school without any known name is shown by its id.
        links.append({{u"schoolId"_s, schoolId},
                      {u"schoolName"_s, names.value(schoolId, schoolId)},
                      {u"committeeNames"_s, committeeNames},
                      {u"committees"_s, serving}});
    }
    std::stable_sort(links.begin(), links.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"schoolName"_s) < RecordText::of(b, u"schoolName"_s);
    });
    co_return links;
}
