/*
 * Reads and stores the decision settings of a school and year, and spreads a limited budget of
 * points over students' failing subjects. The school-wide apply, removal and preview start from
 * one read that groups marks records by student. Decisions reach the backend through a single
 * remote call per student or record, and a notice follows only when a subject was raised. Both
 * school-wide runs write the settings last, after their loop over the records has finished. The
 * code holds no state between calls: what a step needs comes in as arguments or is read again.
 */
#include "exam_results/exam_decision_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "committee/exam_committee_service.h"
#include "exam_results/exam_grade_values.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_sender.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kDecisionSettingsCollection = u"exam_committee_messages"_s;

// The record's own values only: the apply reads its decided flag nowhere else.
bool decisionAppliedInValues(const QVariantMap &record)
{
    // The type is checked before the value because QVariant would also turn a number 1 or the text
    // "true" into true; here just a real boolean counts.
    const QVariant applied = ExamGradeValues::marksMap(record).value(u"decisionApplied"_s);
    return applied.metaType().id() == QMetaType::Bool && applied.toBool();
}

// Settings numbers count only as whole numbers above 0; anything else leaves the screen's value.
std::optional<int> decisionPositive(const QVariant &value)
{
    // A stored 10 is returned as 10, while 0, -3 or a value that num() can't read gives an empty
    // result.
    const std::optional<int> number = ExamGradeValues::num(value);
    if (number && *number > 0)
        return number;
    return std::nullopt;
}

// A failing record that may still receive points in the school-wide run. It is built only for a
// final below the pass mark, so need is at least 1.
struct DecisionCandidate
{
    QString recordId;
    QString subjectName;
    int final = 0;
    int need = 0;
};

} // namespace

// Builds the document id shared by loading and saving, so both must go through here or the stored
// settings are not found again. School "s1" and year "2024/2025" give
// "decision_settings_s1_2024_2025". The school id goes in as it is; just the year has its
// characters replaced.
QString ExamDecisionService::settingsId(const QString &schoolId, const QString &academicYear)
{
    // Whole code points, so a character outside the BMP becomes one "_", as on the server.
    QString year;
    // The tests name ASCII ranges rather than asking for letters or digits in general, so Arabic
    // digits and letters become "_" too. A kept character therefore fits in 16 bits and the
    // narrowing below loses nothing.
    for (const char32_t c : academicYear.toUcs4()) {
        const bool kept = (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')
                          || c == U'_' || c == U'-';
        year += kept ? QChar(char16_t(c)) : u'_';
    }
    return u"decision_settings_"_s + schoolId + u'_' + year;
}

// The strings are taken by value, as in the other coroutines here: the copies live in the
// coroutine's frame, while a reference could dangle once the caller's temporaries are gone and the
// task is still suspended.
QCoro::Task<ExamDecisionService::StoredSettings> ExamDecisionService::loadSettings(QString schoolId,
                                                                                   QString academicYear)
{
    StoredSettings settings;
    const std::optional<QVariantMap> stored =
        co_await NorvoDocumentStore::get(kDecisionSettingsCollection, settingsId(schoolId, academicYear));
    // With no stored document the result stays as it was built, so the caller can go on with its
    // own numbers.
    if (!stored)
        co_return settings;
    // Each number is judged alone: a stored 0 for the points leaves them empty without discarding
    // a valid maximum of subjects.
    settings.points = decisionPositive(stored->value(u"decisionPoints"_s));
    settings.maxSubjects = decisionPositive(stored->value(u"decisionMaxSubjects"_s));
    const QVariant enabled = stored->value(u"decisionEnabled"_s);
    settings.enabled = enabled.metaType().id() == QMetaType::Bool && enabled.toBool();
    co_return settings;
}

// Builds the common part of the settings document and lays the caller's fields over it. The user
// who saves is both sender and recipient, and the document is marked as read from the start.
QCoro::Task<> ExamDecisionService::writeSettings(QString schoolId, QString schoolName, QString academicYear,
                                                 QVariantMap fields)
{
    const QString uid = ExamCommitteeService::currentUid().trimmed();
    const QString now = NorvoClock::isoNow();
    QVariantMap data{{u"type"_s, u"examDecisionSettings"_s},
                     {u"schoolId"_s, schoolId},
                     {u"schoolIds"_s, QStringList{schoolId}},
                     {u"schoolName"_s, schoolName},
                     {u"schoolNames"_s, QStringList{schoolName}},
                     {u"academicYear"_s, academicYear},
                     {u"senderUid"_s, uid},
                     {u"senderRole"_s, u"examCommittee"_s},
                     {u"recipientUid"_s, uid},
                     {u"isRead"_s, true},
                     {u"updatedAt"_s, now},
                     {u"createdAt"_s, now}};
    // The fields go in last and insert() replaces an existing key, so a field named like one
    // above, such as "updatedAt", wins over the value set here.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        data.insert(it.key(), it.value());
    co_await ExamCommitteeService::writeCommitteeDocument(kDecisionSettingsCollection,
                                                          settingsId(schoolId, academicYear), data, true);
}

// Turns the decisions into one argument list and sends it in a single remote call, keeping their
// order. An empty list is not filtered out here; the callers that may have nothing to write check
// that first.
QCoro::Task<> ExamDecisionService::writeStudentDecisions(QString schoolId, QString studentId, QString academicYear,
                                                         QList<Decision> decisions)
{
    // An absent grade is sent as null and not as 0, because 0 could be read as a real grade.
    // Withdrawn decisions rely on this, since they carry no grades.
    const auto orNull = [](std::optional<int> value) {
        return value ? QVariant(*value) : QVariant::fromValue(nullptr);
    };
    QVariantList list;
    for (const Decision &decision : decisions)
        list.append(QVariantMap{{u"markDocumentId"_s, decision.markDocumentId},
                                {u"enable"_s, decision.enable},
                                {u"originalFinal"_s, orNull(decision.originalFinal)},
                                {u"decisionFinal"_s, orNull(decision.decisionFinal)},
                                {u"points"_s, decision.points}});
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_student_id"_s, studentId},
                          {u"p_academic_year"_s, academicYear},
                          {u"p_decisions"_s, list}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_decision_write"_s, std::move(arguments));
}

// Writes a single decision by wrapping it in a list of one, so the argument format is kept in one
// place. The school-wide removal uses it with enable set to false.
QCoro::Task<> ExamDecisionService::writeDecisionMark(bool enable, QString markDocumentId, QString schoolId,
                                                     QString studentId, QString academicYear,
                                                     std::optional<int> originalFinal,
                                                     std::optional<int> decisionFinal, int points)
{
    QList<Decision> one{Decision{enable, markDocumentId, originalFinal, decisionFinal, points}};
    co_await writeStudentDecisions(std::move(schoolId), std::move(studentId), std::move(academicYear), std::move(one));
}

// Picks between two wordings: with nothing left unraised the student is told the result is a pass
// by decision, otherwise both lists are named and the shortage of points is given as the reason.
// It expects at least one raised subject, which notifyStudent checks beforehand.
ExamDecisionService::NoticeTexts ExamDecisionService::noticeTexts(const QStringList &raised,
                                                                  const QStringList &notRaised)
{
    if (notRaised.isEmpty())
        return {u"ناجح بقرار"_s,
                u"تم تطبيق درجات القرار على مواد: "_s + raised.join(u"، "_s) + u" وأصبحت النتيجة ناجح بقرار."_s};
    return {u"تحديث النتيجة بقرار اللجنة"_s, u"تم رفع مواد: "_s + raised.join(u"، "_s)
                                                + u" بالقرار، وبقيت مكملاً في: "_s + notRaised.join(u"، "_s)
                                                + u" بسبب عدم كفاية رصيد القرار."_s};
}

// Stores a notice record and then sends a push message, in two separate attempts. Failures that
// derive from std::exception are logged and go no further, so a lost notice doesn't stop a
// school-wide run whose decisions are already written.
QCoro::Task<> ExamDecisionService::notifyStudent(QStringList raised, QStringList notRaised, QVariantMap student,
                                                 QString studentId, QString pageSchoolName, QString academicYear)
{
    // A student who gained nothing gets no notice, even when there are unraised subjects to name.
    if (raised.isEmpty())
        co_return;
    const NoticeTexts texts = noticeTexts(raised, notRaised);
    // The same id names the stored record and travels in the push data, so the two can be matched.
    // The student id follows the time part, which keeps notices of different students apart.
    const QString eventId =
        u"exam_decision_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + studentId;
    const QString now = NorvoClock::isoNow();
    const QString userUid = RecordText::of(student, u"userUid"_s).trimmed();
    // The student's own school name comes first; the page's name fills in when the record has
    // none.
    const QString studentSchoolName = RecordText::of(student, u"schoolName"_s);
    const QVariantMap notice{
        {u"studentId"_s, studentId},
        {u"userUid"_s, userUid},
        {u"studentName"_s, ExamGradeValues::studentName(student, u"الطالب"_s)},
        {u"schoolId"_s, RecordText::of(student, u"schoolId"_s)},
        {u"schoolName"_s, studentSchoolName.isEmpty() ? pageSchoolName : studentSchoolName},
        {u"gradeName"_s, RecordText::of(student, u"gradeName"_s)},
        {u"sectionId"_s, RecordText::of(student, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(student, u"sectionName"_s)},
        {u"academicYear"_s, academicYear},
        {u"title"_s, texts.title},
        {u"message"_s, texts.message},
        {u"type"_s, u"examDecision"_s},
        {u"eventId"_s, eventId},
        {u"targetType"_s, u"oneStudent"_s},
        {u"senderUid"_s, ExamCommitteeService::currentUid().trimmed()},
        {u"senderRole"_s, u"examCommittee"_s},
        {u"isRead"_s, false},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    try {
        co_await ExamCommitteeService::writeCommitteeDocument(u"notifications"_s, eventId, notice, false);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Exam decision notice record error:" << e.what();
    }
    // Without a user id there is no one to push to, but the record above has already been
    // attempted and carries the student id.
    if (userUid.isEmpty())
        co_return;
    try {
        const QVariantMap data{{u"type"_s, u"examDecision"_s},
                               {u"eventId"_s, eventId},
                               {u"studentId"_s, studentId},
                               {u"academicYear"_s, academicYear},
                               {u"senderRole"_s, u"examCommittee"_s}};
        co_await NorvoPushSender::toUser(userUid, texts.title, texts.message, data);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Exam decision notice push error:" << e.what();
    }
}

// Collects the school's students who are not marked as deleted, and their marks grouped by student
// id. A student without marks stays in the list but has no group, so callers look groups up with
// value(), which then gives an empty list.
QCoro::Task<ExamDecisionService::SchoolMarks> ExamDecisionService::readSchoolMarks(QString schoolId)
{
    SchoolMarks result;
    QVariantMap ofSchool;
    ofSchool.insert(u"schoolId"_s, schoolId);
    const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofSchool);
    QSet<QString> ids;
    for (const QVariantMap &student : students) {
        // Only a boolean true drops the student; a missing flag or one of another type keeps the
        // student in.
        const QVariant deleted = student.value(u"isDeleted"_s);
        if (deleted.metaType().id() == QMetaType::Bool && deleted.toBool())
            continue;
        result.students.append(student);
        ids.insert(RecordText::documentId(student));
    }
    // Every school and year in one read; the school's part is picked here.
    const QList<QVariantMap> marks = co_await NorvoDocumentStore::all(u"marks"_s);
    for (const QVariantMap &record : marks) {
        const QString studentId = RecordText::of(record, u"studentId"_s);
        // The set holds just the kept students, so marks of other schools and of deleted students
        // fall out here.
        if (ids.contains(studentId))
            result.marksByStudent[studentId].append(record);
    }
    co_return result;
}

// Goes through the students one at a time: sort out the failing records, check the subject limit,
// spend the points on the smallest gaps first, write, then notify. An exception from a write ends
// the run before the settings are saved, while students handled earlier keep their decisions.
// Records already flagged as decided are not written again on a later run.
QCoro::Task<ExamDecisionService::ApplyOutcome> ExamDecisionService::applyToAll(QString schoolId, QString schoolName,
                                                                               QString academicYear, int points,
                                                                               int maxSubjects, Progress progress)
{
    const SchoolMarks school = co_await readSchoolMarks(schoolId);
    ApplyOutcome outcome;
    const int total = int(school.students.size());
    int done = 0;
    for (const QVariantMap &student : school.students) {
        const QString studentId = RecordText::documentId(student);
        QList<DecisionCandidate> candidates;
        QStringList raised;
        QStringList notRaised;
        for (const QVariantMap &record : school.marksByStudent.value(studentId)) {
            const QVariantMap values = ExamGradeValues::marksMap(record);
            // A record without a readable final, or with one that already passes, neither takes
            // points nor counts towards the subject limit.
            const std::optional<int> final = ExamGradeValues::num(values.value(u"finalAverage"_s));
            if (!final || *final >= ExamGradeValues::passMark)
                continue;
            if (decisionAppliedInValues(record)) {
                // If the flag is set but the decided grade can't be read, the original final
                // stands in. That one is below the pass mark, so the subject counts as still
                // failing.
                const int decided = ExamGradeValues::num(values.value(u"decisionFinalAverage"_s)).value_or(*final);
                if (decided < ExamGradeValues::passMark)
                    notRaised.append(ExamGradeValues::subjectName(record));
                continue;
            }
            candidates.append({RecordText::documentId(record), ExamGradeValues::subjectName(record), *final,
                               ExamGradeValues::passMark - *final});
        }
        // At this point notRaised holds only subjects decided earlier that still fail. With a
        // limit of 2, two new candidates and one such subject make 3, so the student is passed
        // over without a write or a notice, though progress still advances.
        if (candidates.size() + notRaised.size() <= maxSubjects) {
            // Smallest gap first raises as many subjects as the points allow: 10 points against
            // gaps 6, 3 and 5 cover 3 and 5, leave 2, and the 6 stays unraised. The stable sort
            // keeps equal gaps in record order, so the same input gives the same choice.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const DecisionCandidate &a, const DecisionCandidate &b) { return a.need < b.need; });
            int budget = points;
            QList<Decision> decisions;
            for (const DecisionCandidate &candidate : candidates) {
                // After the sort no later gap is smaller, so nothing further will fit. The loop
                // still goes on, because the remaining names are needed for the notice.
                if (candidate.need > budget) {
                    notRaised.append(candidate.subjectName);
                    continue;
                }
                decisions.append({true, candidate.recordId, candidate.final, ExamGradeValues::passMark, candidate.need});
                raised.append(candidate.subjectName);
                budget -= candidate.need;
            }
            // The student's decisions together, checked by the backend against the budget.
            if (!decisions.isEmpty()) {
                // Awaited before the notice, so that a student isn't told of a decision whose
                // write threw.
                co_await writeStudentDecisions(schoolId, studentId, academicYear, decisions);
                outcome.subjects += int(decisions.size());
            }
            if (!raised.isEmpty()) {
                co_await notifyStudent(raised, notRaised, student, studentId, schoolName, academicYear);
                ++outcome.students;
            }
        }
        if (progress)
            progress(++done, total);
    }
    // Stored only after the loop, since the two totals are not known earlier. The enabled flag is
    // thus set once the whole list of students has been gone through.
    const QVariantMap applied{{u"decisionPoints"_s, points},
                              {u"decisionMaxSubjects"_s, maxSubjects},
                              {u"decisionEnabled"_s, true},
                              {u"passMark"_s, ExamGradeValues::passMark},
                              {u"distributionMode"_s, u"nearest_to_pass_first"_s},
                              {u"lastAppliedAt"_s, NorvoClock::isoNow()},
                              {u"lastAppliedStudents"_s, outcome.students},
                              {u"lastAppliedSubjects"_s, outcome.subjects}};
    co_await writeSettings(schoolId, schoolName, academicYear, applied);
    co_return outcome;
}

// Withdraws the decisions of the school's kept students one record at a time, then stores the
// settings as disabled. The points and the maximum are saved again so the chosen numbers survive
// switching off. No notices are sent.
QCoro::Task<int> ExamDecisionService::removeFromAll(QString schoolId, QString schoolName, QString academicYear,
                                                    int points, int maxSubjects, Progress progress)
{
    const SchoolMarks school = co_await readSchoolMarks(schoolId);
    // The records are gathered before the first write so that progress can report a fixed total.
    // With none found, the loop is skipped and the settings are still written.
    QList<QVariantMap> decided;
    for (const QVariantMap &student : school.students)
        for (const QVariantMap &record : school.marksByStudent.value(RecordText::documentId(student)))
            if (ExamGradeValues::decisionApplied(record))
                decided.append(record);
    int restored = 0;
    for (const QVariantMap &record : decided) {
        co_await writeDecisionMark(false, RecordText::documentId(record), schoolId,
                                   RecordText::of(record, u"studentId"_s), academicYear);
        ++restored;
        if (progress)
            progress(restored, int(decided.size()));
    }
    const QVariantMap off{{u"decisionPoints"_s, points},
                          {u"decisionMaxSubjects"_s, maxSubjects},
                          {u"decisionEnabled"_s, false},
                          {u"passMark"_s, ExamGradeValues::passMark},
                          {u"distributionMode"_s, u"nearest_to_pass_first"_s}};
    co_await writeSettings(schoolId, schoolName, academicYear, off);
    co_return restored;
}

// Runs the same smallest-first sharing in memory, without writing. It works from original finals,
// so subjects already raised by a decision are counted as if the distribution started afresh. It
// doesn't suspend, so it can take its arguments by reference.
ExamDecisionService::PreviewCounts ExamDecisionService::previewCounts(const SchoolMarks &marks, int points,
                                                                      int maxSubjects)
{
    PreviewCounts counts;
    for (const QVariantMap &student : marks.students) {
        QList<int> needs;
        for (const QVariantMap &record : marks.marksByStudent.value(RecordText::documentId(student))) {
            const std::optional<int> original = ExamGradeValues::originalFinal(record);
            // The gap is taken only after fails() has said yes; reading the optional depends on
            // that check being false for a missing grade.
            if (ExamGradeValues::fails(original))
                needs.append(ExamGradeValues::passMark - *original);
        }
        // Too many failing subjects exclude the student from the other counts: with a limit of 2,
        // three gaps of 1 still count here, whatever the points.
        if (needs.size() > maxSubjects) {
            ++counts.failedBySubjectCount;
            continue;
        }
        std::sort(needs.begin(), needs.end());
        int budget = points;
        int covered = 0;
        for (const int need : needs) {
            if (need <= budget) {
                budget -= need;
                ++covered;
            }
        }
        // The counts overlap on purpose of the totals: 10 points against gaps 4 and 7 cover the 4
        // and leave 6, so the student is both a beneficiary and one who remains supplementary,
        // with one raised subject.
        if (covered > 0) {
            ++counts.beneficiaries;
            counts.raisedSubjects += covered;
        }
        // A student with no failing subject matches neither branch: the first needs a gap, and the
        // second compares 0 with 0.
        if (!needs.isEmpty() && covered == needs.size())
            ++counts.passByDecision;
        else if (covered < needs.size())
            ++counts.remainSupplementary;
    }
    return counts;
}

QCoro::Task<ExamDecisionService::PreviewCounts> ExamDecisionService::decisionPreview(QString schoolId, int points,
                                                                                     int maxSubjects)
{
    const SchoolMarks marks = co_await readSchoolMarks(schoolId);
    co_return previewCounts(marks, points, maxSubjects);
}

// Lists the subjects that fail by their original final, including those a decision has already
// raised. Their gap is measured from the original grade, so they can be distributed again from the
// full points.
QList<ExamDecisionService::StudentEntry> ExamDecisionService::studentEntries(const QList<QVariantMap> &marksRecords)
{
    QList<StudentEntry> entries;
    for (const QVariantMap &record : marksRecords) {
        const std::optional<int> original = ExamGradeValues::originalFinal(record);
        if (!ExamGradeValues::fails(original))
            continue;
        entries.append({RecordText::documentId(record), ExamGradeValues::subjectName(record), *original,
                        ExamGradeValues::passMark - *original, ExamGradeValues::decisionApplied(record)});
    }
    return entries;
}

// Works out the points each selected subject would get, in the order of selection and not by gap.
// With 10 points and gaps A 7, B 5, C 3, the order A, B, C gives 7, 0, 3, while B, C, A gives 5,
// 3, 0. saveStudentDecision makes the same walk, so a change to one belongs in the other too.
QHash<QString, int> ExamDecisionService::grants(const QList<StudentEntry> &entries, const QStringList &selection,
                                                int points)
{
    QHash<QString, int> result;
    int budget = points;
    for (const QString &id : selection) {
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&id](const StudentEntry &e) { return e.recordId == id; });
        // Ids that match no entry are left out, and a repeated id is charged once.
        if (entry == entries.cend() || result.contains(id))
            continue;
        if (entry->need <= budget) {
            result.insert(id, entry->need);
            budget -= entry->need;
        } else {
            // A 0 marks a subject that was selected but not covered; an unselected subject has no
            // key at all.
            result.insert(id, 0);
        }
    }
    return result;
}

// Replaces one student's distribution: withdraws what is applied, grants the selection in its
// order, sends both as one list and then notifies. The budget starts at the full points because
// the old grants are withdrawn in the same call.
QCoro::Task<ExamDecisionService::StudentSaveOutcome> ExamDecisionService::saveStudentDecision(
    QList<StudentEntry> entries, QStringList selection, int points, QString schoolId, QString schoolName,
    QString academicYear, QString studentId, QVariantMap student)
{
    // The removals and the new distribution go in one call: the backend writes them all or none.
    QList<Decision> decisions;
    // Withdrawals enter the list before the grants, so a subject that is applied and selected
    // again appears twice, first as removed and then as raised.
    for (const StudentEntry &entry : entries)
        if (entry.applied)
            decisions.append({false, entry.recordId, std::nullopt, std::nullopt, 0});

    StudentSaveOutcome outcome;
    QSet<QString> handled;
    int budget = points;
    for (const QString &id : selection) {
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&id](const StudentEntry &e) { return e.recordId == id; });
        if (entry == entries.cend() || handled.contains(id))
            continue;
        handled.insert(id);
        // A subject that doesn't fit is skipped without ending the walk, so a smaller one selected
        // later can still use the points that are left.
        if (entry->need > budget) {
            outcome.notRaised.append(entry->subjectName);
            continue;
        }
        decisions.append({true, entry->recordId, entry->originalFinal, ExamGradeValues::passMark, entry->need});
        outcome.raised.append(entry->subjectName);
        budget -= entry->need;
    }
    // Failing subjects that were not selected are reported as unraised too, so the notice doesn't
    // claim a full pass while one of them remains.
    for (const StudentEntry &entry : entries)
        if (!handled.contains(entry.recordId))
            outcome.notRaised.append(entry.subjectName);
    outcome.remaining = budget;
    // An empty selection still writes when something was applied, which clears the old decisions.
    // When nothing was applied and nothing fits, no call is made, and notifyStudent returns at
    // once because raised is empty.
    if (!decisions.isEmpty())
        co_await writeStudentDecisions(schoolId, studentId, academicYear, decisions);
    co_await notifyStudent(outcome.raised, outcome.notRaised, student, studentId, schoolName, academicYear);
    co_return outcome;
}
