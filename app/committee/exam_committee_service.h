#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The one service behind every read and write of the exam committee and of the teachers' side of
// it. Committee records are written only through the backend procedure norvo_exam_committee_write,
// which decides from the caller's identity what it may write.
class ExamCommitteeService
{
public:
    // Stamps committeeUid with the signed-in user's id and writes through the committee write path.
    // Without a signed-in user: NorvoError "تعذر تحديد حساب اللجنة الحالي", nothing sent.
    static QCoro::Task<> writeCommitteeDocument(QString collection, QString documentId, QVariantMap data,
                                                bool merge = true);

    // The signed-in user's id; empty when nobody is signed in.
    static QString currentUid();
    // The trimmed, non-empty, distinct texts of a list (first occurrence kept); empty for a non-list.
    static QStringList stringList(const QVariant &value);
    // A stored timestamp, a date-time, or an ISO-8601 text as a date-time; nothing otherwise.
    static std::optional<QDateTime> dateOf(const QVariant &value);

    // --- Committee accounts and their scope (exam_committee_service_accounts.cpp)

    // Creates the sign-in account of a new committee and its users profile; the new user id.
    // Checks the name, user name, password and investors (and that nobody holds the user name)
    // before anything is written; an account whose profile has another role is refused.
    static QCoro::Task<QString> createCommitteeAccount(QString fullName, QStringList investorIds, QString password,
                                                       QString username);
    // The sign-in e-mail of a new committee: a well-formed address as typed, a plain user name at
    // the synthetic domain, else "exam.<microseconds>" at that domain.
    static QString _committeeAuthEmail(const QString &username);
    // Rebinds the committee to the investors and stores the scope they give.
    static QCoro::Task<> updateCommitteeScope(QString committeeUid, QStringList investorIds);
    // schoolIds, schoolNames and investorNames of the investors (read one after another).
    static QCoro::Task<QVariantMap> resolveInvestorScope(QStringList investorIds);
    // Every investor account, main and sub-accounts, sorted by name.
    static QCoro::Task<QList<QueryDocumentSnapshot>> loadAllInvestors();
    // Shows or hides the committee to its teachers; the account itself stays as it is.
    static QCoro::Task<> setTeacherPortalEnabled(QString committeeUid, bool enabled);
    // schoolIds, then schoolId when not already among them; trimmed, distinct.
    static QStringList schoolIdsFromProfile(const QVariantMap &profile);
    // The profile's schools as {id, name}, sorted by name; names the profile lacks come from the
    // schools documents, else the id stands for the name.
    static QCoro::Task<QList<QVariantMap>> schoolOptionsForProfile(QVariantMap profile);

    // --- Teachers, assignments and schedules (exam_committee_service_teachers.cpp)

    // The teachers of any of the schools (by schoolIds, schoolId or an assignment's schoolId), with
    // uid and _documentId filled in, sorted by name. No ids: no read.
    static QCoro::Task<QList<QVariantMap>> teachersForSchoolIds(QStringList schoolIds);
    // school|subject|grade|section, ids winning over names part by part; empty without any input.
    static QString assignmentKey(const QVariantMap &assignment);
    // The plan's stored assignmentKey, else the key of its plain fields.
    static QString planAssignmentKey(const QVariantMap &plan);
    // "school • subject • grade • شعبة section", the empty parts but the subject left out.
    static QString assignmentLabel(const QVariantMap &assignment);
    // Whether the plan belongs to the assignment: ids compared exactly, names folded.
    static bool assignmentMatchesPlan(const QVariantMap &assignment, const QVariantMap &plan);
    // Copies of the teacher's distinct assignments with a key, of the allowed schools (every school
    // when none is given), sorted by label.
    static QList<QVariantMap> assignmentsForTeacher(const QVariantMap &teacher,
                                                    const QStringList &allowedSchoolIds = {});
    // teacher|school|subject: the key of a question delivery.
    static QString questionSubjectKey(const QString &teacherUid, const QVariantMap &assignment);
    // The teacher's weekly schedule rows with _documentId, by weekday then time. No id: no read.
    static QCoro::Task<QList<QVariantMap>> scheduleRowsForTeacher(QString teacherUid);
    // Lessons of the assignment that the teacher's weekly schedule places on the calendar days from
    // start's to end's, both included; 0 when end is before start.
    static QCoro::Task<int> scheduledLessonCount(QVariantMap assignment, QDateTime start, QDateTime end,
                                                 QString teacherUid);
    // The same count over schedule rows already read (scheduleRowsForTeacher).
    static int scheduledLessonCountIn(const QVariantMap &assignment, const QDateTime &start, const QDateTime &end,
                                      const QList<QVariantMap> &rows);
    // Whether a schedule row is a lesson of the assignment (names only, folded).
    static bool _scheduleMatchesAssignment(const QVariantMap &row, const QVariantMap &assignment);
    // The teacher's distinct lesson slots (school, grade, section and time), the earliest weekday
    // kept, each as schoolName, gradeName, sectionName, timeText, dayName and subject.
    static QCoro::Task<QList<QVariantMap>> compensationScheduleOptions(QString teacherUid);

    // --- Committee messages, chat threads and presence (exam_committee_service_chat.cpp)

    // The fields of a chat message as the sending screen knows them; a sender role other than
    // "examCommittee" counts as "teacher".
    struct CommitteeChatMessageInput
    {
        QString committeeName;
        QString committeeUid;
        QString schoolId;
        QString schoolName;
        QString senderName;
        QString senderRole;
        QString teacherName;
        QString teacherUid;
        QString text;
    };

    // "committee_chat_" + teacher + "_" + committee + "_" + school, every character of the three
    // ids outside A-Z, a-z, 0-9, "_" and "-" as one "_".
    static QString committeeChatThreadId(const QString &committeeUid, const QString &schoolId,
                                         const QString &teacherUid);
    // Writes the message whole through the write path; pushes it to the other side unless that side
    // has the thread open. A blank text does nothing; nobody signed in: NorvoError
    // "تعذر تحديد الحساب الحالي". A refused write reaches the caller and pushes nothing.
    static QCoro::Task<> sendCommitteeChatMessage(CommitteeChatMessageInput message);
    // The signed-in user's presence on a thread (activeThreadId empty when not active). Never fails.
    static QCoro::Task<> setCommitteeChatPresence(bool active, QString schoolId, QString threadId);
    // Marks read, one after another, the thread's messages addressed to the signed-in user.
    static QCoro::Task<> markCommitteeChatThreadRead(QString threadId);
    // Marks read the teacher's unread system messages of that committee (or of none) and school (or
    // of every school); chat messages are left alone.
    static QCoro::Task<> markTeacherCommitteeSystemMessagesRead(QString committeeUid, QString schoolId,
                                                                QString teacherUid);
    // Live: the thread's messages, unordered.
    static QSharedPointer<class QuerySnapshotStream> committeeChatMessages(const QString &threadId);
    // Live: every message, setting and system message addressed to the user.
    static QSharedPointer<class QuerySnapshotStream> teacherMessages(const QString &userUid);
    // Internal: whether the recipient has the thread open now, as norvo_exam_committee_chat_is_open
    // answers; false for blank ids and for any error.
    static QCoro::Task<bool> _recipientViewingThread(QString recipientUid, QString threadId);

    // --- Question delivery requests (exam_committee_service_questions.cpp)

    // Asks the teachers for the questions of every subject they teach in the request's schools: the
    // request, one request message per teacher with an id (a teacher without subjects there too)
    // and one push; the new request's id. No teacher: "اختر مدرساً واحداً على الأقل"; no subject:
    // "المدرسون المحددون لا يملكون مواد ضمن نطاق اللجنة"; both before anything is written.
    static QCoro::Task<QString> sendQuestionDeliveryRequest(QString academicYear, QVariantMap committeeProfile,
                                                            QString note, QString schoolId, QString schoolName,
                                                            QList<QVariantMap> teachers);
    // One item per teacher, school and subject of the allowed schools (every school when none),
    // sorted by teacher, school and subject names.
    static QList<QVariantMap> questionItemsForTeachers(const QList<QVariantMap> &teachers,
                                                       const QStringList &schoolIds);
    // The stored items that are maps with a teacher and a delivery key, in stored order.
    static QList<QVariantMap> questionItemsFromRequest(const QVariantMap &request);
    // Adds the key to the request's delivered keys, or takes it out (and the item's teacher out of
    // the earlier per-teacher marks); read-modify-write of the whole lists.
    static QCoro::Task<> markQuestionSubjectDelivered(bool delivered, QString deliveryKey, QString requestId);
    // Removes the request and its messages on the server. A blank id: "تعذر تحديد طلب الأسئلة".
    static QCoro::Task<> deleteQuestionDeliveryRequest(QString requestId);
    // Internal: the request message's text for one teacher's items.
    static QString _questionRequestText(const QString &schoolName, const QString &academicYear,
                                        const QList<QVariantMap> &items, const QString &note);

    // --- Teacher's view of the committees (exam_committee_service_teacher_view.cpp)

    // Live: how many of the messages addressed to the teacher are unread; 0 once for a blank id.
    static QSharedPointer<class ExamCommitteeLiveValue> teacherUnreadCount(const QString &teacherUid);
    // Live: whether an active committee open to teachers serves one of the teacher's schools; false
    // once for a blank id. Computed anew, one snapshot after another, at every committee change.
    static QSharedPointer<class ExamCommitteeLiveValue> teacherCommitteeEnabled(const QString &teacherUid);
    // Per school of the teacher served by a committee: schoolId, schoolName, committeeNames and
    // committees ({uid, name}), sorted by school name.
    static QCoro::Task<QList<QVariantMap>> committeeLinksForTeacher(QString teacherUid);
    // Internal: the teacher's schools, in order without repeats: schoolIds, schoolId, then the
    // assignments' schools. The profile is found by id, else by its uid field.
    static QCoro::Task<QStringList> _teacherSchoolIds(QString teacherUid);

    // --- Plan submission (exam_committee_service_plans.cpp)

    // Stores the signed-in teacher's monthly plan of the assignment for the request, moves the
    // teacher's messages of that request to "inProgress" and tells the school's committees. A plan
    // already sent is written again only with the teacher's own approved unlock, which it spends.
    // Every refusal comes before the first write; nothing is rolled back after it.
    static QCoro::Task<> submitMonthlyPlan(QVariantMap assignment, QString details, int fromPage, QString requestId,
                                           QVariantMap teacherProfile, int toPage);
    // Stores the signed-in teacher's annual plan of the assignment for the year (trimmed), written
    // over freely, and tells the school's committees.
    static QCoro::Task<> submitAnnualPlan(QString academicYear, QVariantMap assignment, QString details, int fromPage,
                                          QVariantMap teacherProfile, int toPage);
    // Internal: one push to the active committees whose schoolIds hold the school. Never fails.
    static QCoro::Task<> _notifyCommitteesForSchool(QVariantMap data, QString message, QString schoolId,
                                                    QString title);

    // --- Plan unlock requests (exam_committee_service_unlock.cpp)

    // Files the signed-in teacher's unlock request for a sent monthly plan (its _documentId, else
    // its id) with the reason (trimmed, 3 characters at least); the new request's id. Refused while
    // the teacher has a pending or an approved one for the plan.
    static QCoro::Task<QString> requestMonthlyPlanEdit(QVariantMap plan, QString reason);
    // The committee's approval or rejection of an unlock request, whatever its status; refused for
    // a request that names another committee.
    static QCoro::Task<> reviewMonthlyPlanEditRequest(bool approve, QString editRequestId, QString note);
    // The plan's unlock requests, newest first (undated last). A blank id: no read, none.
    static QCoro::Task<QList<QueryDocumentSnapshot>> editRequestsForPlan(QString planId);
    // Live: the number of the committee's pending unlock requests; a blank id gives 0 once.
    static QSharedPointer<class ExamCommitteeLiveValue> committeePendingUnlockCount(const QString &committeeUid);
    // Internal: the teacher's newest approved unlock request of the plan, if any.
    static QCoro::Task<std::optional<QueryDocumentSnapshot>> _approvedEditRequestForPlan(QString planId,
                                                                                        QString teacherUid);

    // --- Monthly plan requests (exam_committee_service_monthly.cpp)

    // Asks the teachers of one school (or of every school of the profile when no school is given)
    // for their monthly plans: the request, one message per teacher with an id, one push; the new
    // request's id. No teacher or an end before the start: NorvoError, nothing written.
    static QCoro::Task<QString> sendMonthlyPlanRequest(QVariantMap committeeProfile, QDateTime end, QString note,
                                                       QString schoolId, QString schoolName, QDateTime start,
                                                       QList<QVariantMap> teachers);
    // A new period and note of the signed-in committee's own request, carried to its plans and its
    // request messages (their status and read marks stay). No push.
    static QCoro::Task<> updateMonthlyPlanRequest(QDateTime end, QString note, QString requestId, QDateTime start);
    // Removes the request with its plans, their unlock requests and its messages, on the server.
    static QCoro::Task<> deleteMonthlyPlanRequest(QString requestId);
    // "يرجى إرسال الخطة الشهرية للفترة <start> - <end>", then the school line and the note when given.
    static QString _monthlyRequestText(const QDateTime &start, const QDateTime &end, const QString &schoolName,
                                       const QString &note);

    // --- Plan follow-up rules (exam_committee_service_followup.cpp)

    // The plan's first page (fromPage, else pageFrom); 1 when missing or not a whole number.
    static int planFromPage(const QVariantMap &plan);
    // The plan's target page (toPage, else targetPage, else pageTo); 0 when missing or not a whole number.
    static int planToPage(const QVariantMap &plan);
    // The teacher's newest lesson preparation of the plan's school, subject, grade and section, with
    // _documentId; nothing without a teacher id (no read) or without a match.
    static QCoro::Task<std::optional<QVariantMap>> latestPreparationForPlan(QVariantMap plan);
    // The lesson_plans entries of the teacher (each with _documentId); the read behind
    // latestPreparationForPlan. No id: no read.
    static QCoro::Task<QList<QVariantMap>> lessonEntriesOfTeacher(QString teacherId);
    // latestPreparationForPlan over the teacher's entries already read.
    static std::optional<QVariantMap> latestPreparationAmong(const QVariantMap &plan,
                                                             const QList<QVariantMap> &teacherEntries);
    // "تم تخطي الخطة", "لا يوجد تحضير موثق", "متقدم", "طبيعي" or "متأخر" for the page reached.
    static QString analysisLabel(std::optional<int> reachedPage, const QString &resolutionType, int targetPage,
                                 int fromPage = 1);
    // Extends ("extended") or skips ("skipped") a plan; any other type: NorvoError, nothing written.
    // A later resolution replaces an earlier one.
    static QCoro::Task<> resolveMonthlyPlan(QString planId, QString resolutionType,
                                            QVariantList compensationLessons = {}, QString reason = {});

    // --- Internal operations of the service. Public only so that the committee tests reach them;
    // --- nothing outside this service calls them.

    // One document of a committee collection through norvo_exam_committee_write; backend errors
    // reach the caller unchanged.
    static QCoro::Task<> _rpcWrite(QString collection, QString documentId, QVariantMap data, bool merge = true);
    // Times as UTC ISO texts, blobs as byte lists, maps with text keys, other iterables as lists; at
    // every depth.
    static QVariant _rpcJsonSafe(const QVariant &value);
    // A push to the given users (trimmed, blanks and repeats dropped); none when no id is left.
    // Never fails.
    static QCoro::Task<> _push(QVariantMap data, QStringList recipientIds, QString message, QString title);
    // prefix, "_", microseconds since the epoch, "_", the signed-in user's id with every character
    // outside A-Z, a-z, 0-9, "_" and "-" as "_".
    static QString _newDocumentId(const QString &prefix);
    // A field's text form, trimmed; empty when missing or null.
    static QString _text(const QVariantMap &record, const QString &key);
    // An assignment's subject, else its subjectName when it has no subject at all.
    static QString _subjectName(const QVariantMap &assignment);
    // Arabic name folding: trimmed, lower-cased, hamza forms and alef maksura folded, blanks collapsed.
    static QString _norm(const QVariant &value);
    // Monday 1 to Sunday 7 for an Arabic day name; 99 when it names no day.
    static int _weekdayForDayName(const QString &dayName);

private:
    ExamCommitteeService() = delete;
};
