/*
 * Sends a teacher's marks changes to the backend and turns the answer into one result per student
 * record. Saving exam marks, saving a quiz and deleting a quiz each build only their own payload;
 * write adds the operation name and the section, makes the remote call and reads the records. One
 * call carries all students of a change, and no state is kept between calls. Nothing is caught
 * here, so an exception from the call reaches the awaiting caller.
 */
#include "marks/teacher_marks_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_document_values.h"

using namespace Qt::StringLiterals;

// The arguments are taken by value because they must outlive the suspension. Results come in the
// order of the answer, so callers should match them by studentId rather than by position in the
// request.
QCoro::Task<QList<TeacherMarksService::Stored>> TeacherMarksService::write(QString operation, Section section,
                                                                           QVariantMap payload)
{
    // The keys are the parameter names of the remote procedure and must change together with it.
    QVariantMap arguments{{u"p_operation"_s, operation},
                          {u"p_school_id"_s, section.schoolId},
                          {u"p_grade_name"_s, section.gradeName},
                          {u"p_section_name"_s, section.sectionName},
                          {u"p_roster_section_id"_s, section.rosterSectionId},
                          {u"p_subject_section_id"_s, section.subjectSectionId},
                          {u"p_subject_name"_s, section.subjectName},
                          {u"p_payload"_s, payload}};
    const QVariant answer = co_await NorvoBackend::instance().rest().rpc(u"norvo_teacher_marks_write"_s,
                                                                          std::move(arguments));
    QList<Stored> stored;
    // A missing or differently shaped `records` converts to an empty list, so the loop is skipped
    // and the result is empty rather than an error.
    for (const QVariant &element : answer.toMap().value(u"records"_s).toList()) {
        const QVariantMap item = element.toMap();
        Stored one;
        one.studentId = item.value(u"studentId"_s).toString();
        one.record = item.value(u"record"_s).toMap();
        one.secondChange = item.value(u"secondChange"_s).toBool();
        one.oldValue = item.value(u"oldValue"_s);
        const QVariant newValue = item.value(u"newValue"_s);
        // A null must not reach toInt, which would turn it into 0 and make a cleared mark look
        // like a mark of zero. The old value stays a raw variant instead.
        if (!NorvoDocumentValues::isNullValue(newValue))
            one.newValue = newValue.toInt();
        const QVariant previous = item.value(u"previous"_s);
        // Set only when the answer holds a map, so a missing earlier record is not mistaken for an
        // empty one.
        if (NorvoDocumentValues::isMap(previous))
            one.previous = previous.toMap();
        one.changed = item.value(u"changed"_s).toBool();
        stored.append(std::move(one));
    }
    co_return stored;
}

QCoro::Task<QList<TeacherMarksService::Stored>> TeacherMarksService::saveExamKind(Section section, QString kind,
                                                                                  QList<ExamChange> changes)
{
    QVariantList list;
    // A change without a value still sends its key, with an explicit null. A change of s1 to 85
    // and of s2 to no value gives {s1, 85} and {s2, null}.
    for (const ExamChange &change : changes)
        list.append(QVariantMap{{u"studentId"_s, change.studentId},
                                {u"value"_s, change.value ? QVariant(*change.value) : QVariant::fromValue(nullptr)}});
    QVariantMap payload{{u"kind"_s, kind}, {u"changes"_s, list}};
    co_return co_await write(u"exam"_s, std::move(section), std::move(payload));
}

QCoro::Task<QList<TeacherMarksService::Stored>> TeacherMarksService::saveQuiz(Section section, int quizNumber,
                                                                              QString date, QString dateText,
                                                                              int maxScore, QString savedAt,
                                                                              QList<QuizScore> scores)
{
    // Only the student and the score go into each entry; number, dates and maximum are sent once
    // for the whole quiz. The save time is the caller's, as no clock is read here.
    QVariantList list;
    for (const QuizScore &score : scores)
        list.append(QVariantMap{{u"studentId"_s, score.studentId}, {u"score"_s, score.score}});
    QVariantMap payload{{u"quizNumber"_s, quizNumber}, {u"date"_s, date},         {u"dateText"_s, dateText},
                        {u"maxScore"_s, maxScore},     {u"savedAt"_s, savedAt},   {u"scores"_s, list}};
    co_return co_await write(u"quiz"_s, std::move(section), std::move(payload));
}

// Names the quiz by its number and the students by id, without scores. The section travels beside
// the payload, just as it does for a save.
QCoro::Task<QList<TeacherMarksService::Stored>> TeacherMarksService::deleteQuiz(Section section, int quizNumber,
                                                                                QStringList studentIds)
{
    QVariantMap payload{{u"quizNumber"_s, quizNumber}, {u"studentIds"_s, studentIds}};
    co_return co_await write(u"quizDelete"_s, std::move(section), std::move(payload));
}
