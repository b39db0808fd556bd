// The rules every plan follow-up screen shares: a plan's pages, the teacher's latest preparation for
// it, the progress label, and the committee's extension or skipping of a plan.
#include "committee/exam_committee_service.h"

#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Presence is probed by reading the key with an invalid QVariant as the fallback: an invalid
// result means the record gave nothing for it.
bool followupHas(const QVariantMap &record, const QString &key)
{
    return RecordText::valueOr(record, key, QVariant()).isValid();
}

// The first present field among the keys, parsed as a whole decimal number; the fallback when none
// is present or the first present one does not parse.
int followupPage(const QVariantMap &plan, std::initializer_list<QString> keys, int fallback)
{
    // The list order is the priority, and later keys are tried only when earlier ones are absent.
    // With toPage "abc" and targetPage 40 the result is the fallback, not 40.
    for (const QString &key : keys) {
        if (!followupHas(plan, key))
            continue;
        // Accepts an optional sign and digits alone, so "12" and "-3" pass while "12.5" gives the
        // fallback. Being static, the pattern is built once.
        static const QRegularExpression whole(u"^[+-]?[0-9]+$"_s);
        const QString text = RecordText::of(plan, key).trimmed();
        if (!whole.match(text).hasMatch())
            return fallback;
        bool ok = false;
        // Text of digits can still be too large for an int: "3000000000" passes the pattern, fails
        // here and gives the fallback.
        const int page = text.toInt(&ok);
        return ok ? page : fallback;
    }
    return fallback;
}

// A plan's id must match the entry's; an entry without one passes.
bool followupOptionalIdMatches(const QString &planId, const QString &entryId)
{
    return entryId.isEmpty() || entryId == planId;
}

// A field left blank in the plan does not restrict the match. Where the plan has a value, school
// and subject must be equal, while grade and section also tolerate an entry that leaves them
// blank.
bool followupPreparationMatches(const QVariantMap &plan, const QVariantMap &entry)
{
    if (ExamCommitteeService::_text(entry, u"entryType"_s) != u"preparation"_s)
        return false;

    const QString school = ExamCommitteeService::_text(plan, u"schoolId"_s);
    if (!school.isEmpty() && ExamCommitteeService::_text(entry, u"schoolId"_s) != school)
        return false;

    const QString subjectId = ExamCommitteeService::_text(plan, u"subjectId"_s);
    const QString subjectName = ExamCommitteeService::_text(plan, u"subjectName"_s);
    // The older-looking key is not merged in: subject is read only when subjectName is absent from
    // the entry.
    const QString entrySubjectName =
        ExamCommitteeService::_text(entry, followupHas(entry, u"subjectName"_s) ? u"subjectName"_s : u"subject"_s);
    // A subject id in the plan decides alone, so an entry with the right name but no id is
    // refused. Names are compared only when the plan has no id, and then a blank entry name fails.
    if (!subjectId.isEmpty()) {
        if (ExamCommitteeService::_text(entry, u"subjectId"_s) != subjectId)
            return false;
    } else if (!subjectName.isEmpty() && entrySubjectName != subjectName) {
        return false;
    }

    for (const auto &[idKey, nameKey] : {std::pair{u"gradeId"_s, u"gradeName"_s},
                                         std::pair{u"sectionId"_s, u"sectionName"_s}}) {
        const QString planId = ExamCommitteeService::_text(plan, idKey);
        if (!planId.isEmpty()) {
            if (!followupOptionalIdMatches(planId, ExamCommitteeService::_text(entry, idKey)))
                return false;
            // With an id in the plan the names are not compared at all. For plan id "g5", an entry
            // with "g5" or no id passes even if its grade name differs, and "g6" fails.
            continue;
        }
        const QString planName = ExamCommitteeService::_text(plan, nameKey);
        const QString entryName = ExamCommitteeService::_text(entry, nameKey);
        // Without a plan id, a mismatch needs a name on both sides; one blank name lets the entry
        // through.
        if (!planName.isEmpty() && !entryName.isEmpty() && planName != entryName)
            return false;
    }
    return true;
}

} // namespace

int ExamCommitteeService::planFromPage(const QVariantMap &plan)
{
    // A plan without a start counts from page 1. The parsed number is not range-checked, so zero
    // or a negative value is returned as it is.
    return followupPage(plan, {u"fromPage"_s, u"pageFrom"_s}, 1);
}

int ExamCommitteeService::planToPage(const QVariantMap &plan)
{
    // The fallback 0 means no target. Given to analysisLabel as the target, it makes any positive
    // reached page count as ahead.
    return followupPage(plan, {u"toPage"_s, u"targetPage"_s, u"pageTo"_s}, 0);
}

// Fetches the teacher's entries of all types in one query; the filtering is left to
// latestPreparationAmong, so one result can serve several plans of that teacher. A blank id
// returns an empty list without a query.
QCoro::Task<QList<QVariantMap>> ExamCommitteeService::lessonEntriesOfTeacher(QString teacherId)
{
    teacherId = teacherId.trimmed();
    if (teacherId.isEmpty())
        co_return QList<QVariantMap>();
    const QuerySnapshot entries =
        co_await NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s).where(u"teacherId"_s, teacherId).get();
    QList<QVariantMap> out;
    out.reserve(entries.documents().size());
    for (const QueryDocumentSnapshot &document : entries.documents()) {
        QVariantMap entry = document.data();
        // The id is not taken from the stored fields, so it is added under _documentId, replacing
        // a field of that name if there is one.
        entry.insert(u"_documentId"_s, document.id());
        out.append(std::move(entry));
    }
    co_return out;
}

// One pass keeps the newest matching entry, so the list needs no particular order. A plan without
// a teacher, or with no match, gives nullopt.
std::optional<QVariantMap> ExamCommitteeService::latestPreparationAmong(const QVariantMap &plan,
                                                                        const QList<QVariantMap> &teacherEntries)
{
    const QString teacherId = ExamCommitteeService::_text(plan, u"teacherId"_s);
    if (teacherId.isEmpty())
        return std::nullopt;
    // An entry without a readable creation time sorts as the oldest.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
    std::optional<QVariantMap> newest;
    QDateTime newestAt;
    for (const QVariantMap &entry : teacherEntries) {
        if (ExamCommitteeService::_text(entry, u"teacherId"_s) != teacherId || !followupPreparationMatches(plan, entry))
            continue;
        const QDateTime at = dateOf(entry.value(u"createdAt"_s)).value_or(epoch);
        // The first match is taken whatever its time, even the epoch. After that an entry must be
        // strictly newer, so of two with equal times the earlier in the list stays.
        if (newest && at <= newestAt)
            continue;
        newest = entry;
        newestAt = at;
    }
    return newest;
}

QCoro::Task<std::optional<QVariantMap>> ExamCommitteeService::latestPreparationForPlan(QVariantMap plan)
{
    const QString teacherId = ExamCommitteeService::_text(plan, u"teacherId"_s);
    // The same test exists in latestPreparationAmong; making it here first avoids fetching entries
    // for nothing.
    if (teacherId.isEmpty())
        co_return std::nullopt;
    const QList<QVariantMap> entries = co_await lessonEntriesOfTeacher(teacherId);
    co_return latestPreparationAmong(plan, entries);
}

QString ExamCommitteeService::analysisLabel(std::optional<int> reachedPage, const QString &resolutionType,
                                            int targetPage, int fromPage)
{
    // A skipped plan is labelled before its pages are looked at, so the order of these tests
    // matters.
    if (resolutionType == u"skipped"_s)
        return u"تم تخطي الخطة"_s;
    if (!reachedPage || *reachedPage <= 0)
        return u"لا يوجد تحضير موثق"_s;
    const qint64 reached = *reachedPage;
    // Reaching the target exactly is not ahead; it goes on to the share below and counts as full
    // coverage.
    if (reached > targetPage)
        return u"متقدم"_s;
    // Both end pages count. From 10 to 19 the span is 10: reaching 14 covers 5 pages, 50 percent,
    // which is on track, while 13 covers 4 and is late. The qint64 arithmetic keeps extreme page
    // numbers from overflowing int.
    const qint64 span = qint64(targetPage) - fromPage + 1;
    if (span <= 0)
        return u"طبيعي"_s;
    // A page before the start would give a negative count: from 10 and reached 4 gives -5, which
    // is clamped to 0 and labelled late.
    const qint64 covered = std::clamp<qint64>(reached - fromPage + 1, 0, span);
    return double(covered) / double(span) * 100.0 >= 50.0 ? u"طبيعي"_s : u"متأخر"_s;
}

QCoro::Task<> ExamCommitteeService::resolveMonthlyPlan(QString planId, QString resolutionType,
                                                       QVariantList compensationLessons, QString reason)
{
    // Checked before the write because analysisLabel compares this stored text literally with
    // "skipped".
    if (resolutionType != u"extended"_s && resolutionType != u"skipped"_s)
        throw NorvoError(u"نوع معالجة الخطة غير صحيح"_s, u"invalid-argument"_s);
    const QString now = NorvoClock::isoNow();
    // submitMonthlyPlan clears the type, reason and lessons when the teacher sends the plan again,
    // so a field added here may need clearing there too.
    QVariantMap resolution{
        {u"resolutionType"_s, resolutionType},
        {u"resolutionReason"_s, reason.trimmed()},
        {u"compensationLessons"_s, compensationLessons},
        {u"resolvedAt"_s, now},
        {u"updatedAt"_s, now},
    };
    co_await _rpcWrite(u"teacher_monthly_plans"_s, planId, std::move(resolution));
}
