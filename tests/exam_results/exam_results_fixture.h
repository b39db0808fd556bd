#pragma once
// The accounts and records of the exam results tests: school s1 (and s2) with a committee of each,
// an inactive committee, a teacher, a supervisor and a manager of s1; students and marks records
// seeded as documents; stored records read back past the rules.

#include "committee/committee_account_fixture.h"
#include "committee/exam_committee_service.h"
#include "fixed_time_zone.h"
#include "wait_for.h"

#include <QJsonArray>
#include <QJsonObject>

class ExamResultsTest : public CommitteeAccountTest
{
protected:
    void SetUp() override
    {
        CommitteeAccountTest::SetUp();
        committee = makeAccount(u"results.committee"_s, {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                                         {"schoolIds", QJsonArray{"s1"}},
                                                         {"schoolNames", QJsonArray{"مدرسة النور"}}});
        otherCommittee = makeAccount(u"results.other"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s2"}}});
        inactiveCommittee = makeAccount(u"results.inactive"_s, {{"role", "examCommittee"}, {"isActive", false},
                                                                {"schoolIds", QJsonArray{"s1"}}});
        teacher = makeAccount(u"results.teacher"_s, {{"role", "teacher"}, {"fullName", "أحمد علي"}, {"schoolId", "s1"}});
        monitor = makeAccount(u"results.monitor"_s, {{"role", "monitor"}, {"schoolIds", QJsonArray{"s1"}}});
        manager = makeAccount(u"results.manager"_s, {{"role", "manager"}, {"schoolId", "s1"}});
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة الفجر"}});
    }

    // A student of the school, grade and section given (more fields may be added).
    static void seedStudent(const QString &id, const QString &fullName, QJsonObject fields = {},
                            const QString &schoolId = u"s1"_s)
    {
        QJsonObject data{{"fullName", fullName},      {"schoolId", schoolId}, {"schoolName", "مدرسة النور"},
                         {"gradeName", "الرابع"},      {"sectionId", "c1"},    {"sectionName", "أ"}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // A marks record of the student and subject, its values in the marks map.
    static void seedMarks(const QString &id, const QString &studentId, const QString &subjectName, QJsonObject marks,
                          QJsonObject fields = {})
    {
        QJsonObject data{{"studentId", studentId}, {"subjectName", subjectName}, {"sectionId", "c1"},
                         {"marks", marks}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"marks"_s, id, data);
    }

    QString committee;
    QString otherCommittee;
    QString inactiveCommittee;
    QString teacher;
    QString monitor;
    QString manager;
};
