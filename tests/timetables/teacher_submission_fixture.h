/*
 * Seeds a teacher's lesson plan and builds a filing request whose teacher, school, section, entry
 * type and note agree with it, then reads back what reached the notifications collection. A test
 * usually creates people first, passes the returned user ids to seedPlan and requestFor, and signs
 * in by username. storedRequests and storedNotices split one collection by type, so a record shows
 * up in just one of them.
 */
#pragma once
// Teacher content control against the stand-in: two schools, their people as real signed-in
// accounts, a teacher's pending entries and a section's students.

#include "timetables_fixture.h"

#include "timetables/teacher_submission_control_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A filing of the teacher's entry in section sec-a of the fifth grade.
inline TeacherSubmissionControlService::ContentApprovalRequest submissionRequestFor(const QString &planId,
                                                                          const QString &teacherUid,
                                                                          const QString &schoolId = u"s1"_s,
                                                                          const QString &entryType = u"preparation"_s)
{
    // The spaces around the grade are deliberate input: seedPlan stores the same grade without
    // them, so the two match only after trimming. Pages 10 to 12 and the reason have no
    // counterpart in the seeded plan.
    return {.entryType = entryType,
            .fromPage = 10,
            .gradeName = u" الخامس "_s,
            .note = u"الدرس الثالث"_s,
            .planId = planId,
            .reason = u"درس إضافي"_s,
            .schoolId = schoolId,
            .schoolName = u"النور"_s,
            .sectionId = u"sec-a"_s,
            .sectionName = u"أ"_s,
            .subject = u"رياضيات"_s,
            .teacherId = teacherUid,
            .teacherName = u"أحمد علي"_s,
            .toPage = 12};
}

class TeacherSubmissionTest : public TimetablesUiTest
{
protected:
    // Shared by person and signIn, so an account made here can be signed in by username alone.
    static inline const QString kSubmissionPassword = QStringLiteral("secret-pass-1");

    void SetUp() override
    {
        // The base set-up goes first, so the schools are added on top of whatever it prepares.
        TimetablesUiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{u"name"_s, u"الأمل"_s}});
    }

    // A signed-in account of the role; its user id.
    QString person(const QString &username, const QString &role, QJsonObject record = {})
    {
        // The role argument replaces a role already in the record, while a full name given by the
        // caller is kept. For example, managerOf(u"m1"_s, ...) passes no name and is stored with
        // fullName "m1".
        record.insert(u"role"_s, role);
        if (!record.contains(u"fullName"_s))
            record.insert(u"fullName"_s, username);
        return seedAccount(username, kSubmissionPassword, record);
    }
    // Every teacher made here has the full name that submissionRequestFor sends as teacherName, so
    // two teachers differ by user id and username, not by name.
    QString teacherOf(const QString &username, const QJsonArray &schoolIds)
    {
        return person(username, u"teacher"_s, {{u"schoolIds"_s, schoolIds}, {u"fullName"_s, u"أحمد علي"_s}});
    }
    QString managerOf(const QString &username, const QJsonArray &schoolIds)
    {
        return person(username, u"manager"_s, {{u"schoolIds"_s, schoolIds}});
    }
    void signIn(const QString &username) { signInAs(username, kSubmissionPassword); }

    // A pending, unpublished entry of the teacher, as the lesson plan screen stores it.
    static void seedPlan(const QString &id, const QString &teacherUid, const QString &schoolId = u"s1"_s,
                         const QString &entryType = u"preparation"_s)
    {
        // planId in the request must equal this document id for the two to refer to the same
        // entry.
        StandIn::seedDocument(u"lesson_plans"_s, id,
                              {{u"teacherId"_s, teacherUid},
                               {u"schoolId"_s, schoolId},
                               {u"gradeName"_s, u"الخامس"_s},
                               {u"sectionId"_s, u"sec-a"_s},
                               {u"sectionName"_s, u"أ"_s},
                               {u"subjectName"_s, u"رياضيات"_s},
                               {u"entryType"_s, entryType},
                               {u"note"_s, u"الدرس الثالث"_s},
                               {u"isCompleted"_s, false},
                               {u"approvalStatus"_s, u"pending"_s},
                               {u"isPublished"_s, false}});
    }

    static TeacherSubmissionControlService::ContentApprovalRequest requestFor(const QString &planId,
                                                                              const QString &teacherUid,
                                                                              const QString &schoolId = u"s1"_s,
                                                                              const QString &entryType = u"preparation"_s)
    {
        return submissionRequestFor(planId, teacherUid, schoolId, entryType);
    }

    // The stored content approval requests, by id.
    static QMap<QString, QVariantMap> storedRequests()
    {
        QMap<QString, QVariantMap> requests;
        const auto all = storedCollection(u"notifications"_s);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            // Other notifications share the collection, so the type decides. The result is keyed
            // by document id, which lets a test look up one particular request.
            if (it.value().value(u"type"_s) == TeacherSubmissionControlService::kRequestType)
                requests.insert(it.key(), it.value());
        }
        return requests;
    }

    // The stored notices that are not approval requests.
    static QList<QVariantMap> storedNotices()
    {
        QList<QVariantMap> notices;
        for (const QVariantMap &notice : storedCollection(u"notifications"_s)) {
            // A record without a type also lands here, because a missing value does not equal the
            // request type. Document ids are dropped.
            if (notice.value(u"type"_s) != TeacherSubmissionControlService::kRequestType)
                notices << notice;
        }
        return notices;
    }

    // A request record as the filing procedure writes it, stored directly.
    static void seedRequest(const QString &id, QJsonObject fields)
    {
        QJsonObject data{{u"type"_s, TeacherSubmissionControlService::kRequestType},
                         {u"schoolId"_s, u"s1"_s},
                         {u"isRead"_s, false}};
        // Inserting over an existing key replaces it, so the caller's fields win over the
        // defaults: passing schoolId "s2" stores "s2", while isRead stays false unless given.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"notifications"_s, id, data);
    }

    // The recorded pushes' bodies with their recipients.
    static QList<QJsonObject> pushBodies(QList<QJsonArray> *recipients = nullptr)
    {
        QList<QJsonObject> bodies;
        for (const QJsonValue &row : StandIn::pushes()) {
            // Bodies and recipients are appended in the same pass, so index i in both lists
            // belongs to the same push, even when a push has no recipients and gives an empty
            // array. The recipients list is not cleared first, so pass an empty one.
            bodies << row.toObject().value(u"body"_s).toObject();
            if (recipients)
                recipients->append(row.toObject().value(u"recipients"_s).toArray());
        }
        return bodies;
    }
};
