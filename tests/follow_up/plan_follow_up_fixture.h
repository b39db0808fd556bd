#pragma once
// Screens of one monthly plan request's follow-up against the stand-in, signed in as a real
// committee of مدرسة النور (s1), with the local zone fixed three hours ahead of UTC: teachers,
// requests, plans, preparations, weekly lesson rows and unlock requests seeded as documents.

#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_service.h"
#include "follow_up/committee_monthly_request_details_page.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <memory>

// The request most cases follow up.
inline const QString kFollowUpRequest = u"monthly_request_1"_s;

class PlanFollowUpTest : public UiTest
{
protected:
    static inline const QString kPassword = u"follow-up-pass-1"_s;

    void SetUp() override
    {
        UiTest::SetUp();
        committeeUid = seedAccount(u"followup.committee"_s, kPassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                    {"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"مدرسة النور"}}});
        signInAs(u"followup.committee"_s, kPassword);
        ASSERT_EQ(ExamCommitteeService::currentUid(), committeeUid);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        window->push(new QWidget);
        window->show();
        NorvoAppNavigator::key() = window.get();
    }

    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    // One teaching unit of s1 (or another school).
    static QJsonObject unit(const QString &subjectId, const QString &subject, const QString &grade = u"g5"_s,
                            const QString &gradeName = u"الخامس"_s, const QString &section = u"cB"_s,
                            const QString &sectionName = u"ب"_s, const QString &school = u"s1"_s,
                            const QString &schoolName = u"مدرسة النور"_s)
    {
        return {{"schoolId", school}, {"schoolName", schoolName}, {"subjectId", subjectId}, {"subject", subject},
                {"gradeId", grade},   {"gradeName", gradeName},   {"sectionId", section},   {"sectionName", sectionName}};
    }

    static void seedTeacher(const QString &id, const QString &name, const QJsonArray &units)
    {
        seedUser(id, {{"uid", id}, {"role", "teacher"}, {"fullName", name}, {"schoolId", "s1"}, {"assignments", units}});
    }

    // A teacher with a sign-in account (pushes reach only accounts of the committee's schools); its id.
    QString seedTeacherAccount(const QString &username, const QString &name, const QJsonArray &units)
    {
        const QString uid = account(email(username), kPassword);
        seedUser(uid, {{"uid", uid},          {"role", "teacher"},   {"fullName", name}, {"schoolId", "s1"},
                       {"assignments", units}, {"email", email(username)}, {"username", username}});
        return uid;
    }

    // The row of the unit once its teacher's card is in view, opening the card when it is closed.
    QWidget *shownUnitRow(QWidget *page, const QString &teacherId, const QJsonObject &unitFields)
    {
        const QString name = u"committeeRequestUnit_"_s + teacherId + u'|'
                             + ExamCommitteeService::assignmentKey(unitFields.toVariantMap());
        QWidget *row = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            QWidget *card = findShown<QWidget>(page, u"committeeRequestTeacher_"_s + teacherId);
            if (!card)
                return false;
            QWidget *units = card->findChild<QWidget *>(u"committeeRequestTeacherUnits"_s);
            if (units && units->isHidden())
                tap(card->findChild<QWidget *>(u"committeeRequestTeacherHeader"_s));
            row = findShown<QWidget>(page, name);
            // Laid out, so that a tap lands on it.
            return row && row->isVisible() && !row->size().isEmpty();
        })) << name.toStdString();
        return row;
    }

    // A request of this committee; blank texts leave the date out.
    void seedRequest(const QString &id, const QJsonArray &teacherIds, const QString &start = u"2026-03-01T21:00:00.000Z"_s,
                     const QString &end = u"2026-03-14T21:00:00.000Z"_s) const
    {
        QJsonObject data{{"committeeUid", committeeUid}, {"teacherIds", teacherIds}, {"schoolIds", QJsonArray{"s1"}},
                         {"schoolId", "s1"}, {"schoolName", "مدرسة النور"}, {"status", "open"}};
        if (!start.isEmpty())
            data.insert(u"startDate"_s, start);
        if (!end.isEmpty())
            data.insert(u"endDate"_s, end);
        StandIn::seedDocument(u"exam_monthly_plan_requests"_s, id, data);
    }

    // A sent plan of the teacher for the unit, pages from..to.
    static void seedPlan(const QString &id, const QString &requestId, const QString &teacherId, QJsonObject unitFields,
                         int from, int to, QJsonObject more = {})
    {
        QJsonObject data = unitFields;
        data.insert(u"subjectName"_s, unitFields.value(u"subject"_s));
        data.remove(u"subject"_s);
        data.insert(u"requestId"_s, requestId);
        data.insert(u"teacherId"_s, teacherId);
        data.insert(u"teacherName"_s, u"مدرس الخطة"_s);
        data.insert(u"fromPage"_s, from);
        data.insert(u"toPage"_s, to);
        for (auto it = more.begin(); it != more.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"teacher_monthly_plans"_s, id, data);
    }

    static void seedPreparation(const QString &id, const QString &teacherId, const QJsonObject &unitFields, int toPage,
                                const QString &createdAt = u"2026-03-05T08:00:00.000Z"_s)
    {
        QJsonObject data = unitFields;
        data.insert(u"subjectName"_s, unitFields.value(u"subject"_s));
        data.insert(u"teacherId"_s, teacherId);
        data.insert(u"entryType"_s, u"preparation"_s);
        data.insert(u"toPage"_s, toPage);
        data.insert(u"createdAt"_s, createdAt);
        StandIn::seedDocument(u"lesson_plans"_s, id, data);
    }

    static void seedLesson(const QString &id, const QString &teacherId, const QString &schoolName,
                           const QString &gradeName, const QString &sectionName, const QString &subject,
                           const QString &dayName, const QString &time)
    {
        StandIn::seedDocument(u"schedules"_s, id,
                              {{"ownerId", teacherId}, {"schoolId", "s1"}, {"schoolName", schoolName},
                               {"gradeName", gradeName}, {"sectionName", sectionName}, {"subject", subject},
                               {"dayName", dayName}, {"timeText", time}});
    }

    // An unlock request addressed to this committee unless the data names another.
    void seedEdit(const QString &id, QJsonObject data) const
    {
        if (!data.contains(u"committeeUid"_s))
            data.insert(u"committeeUid"_s, committeeUid);
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, u"s1"_s);
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, id, data);
    }

    // The request as the requests page's live query hands it over.
    static QueryDocumentSnapshot requestSnapshot(const QString &id)
    {
        return QueryDocumentSnapshot(
            NorvoFirestoreCompat::instance().collection(u"exam_monthly_plan_requests"_s).doc(id),
            stored(u"exam_monthly_plan_requests"_s, id));
    }

    template <typename Page>
    Page *push(Page *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The details page of the request, once its first load has come back.
    CommitteeMonthlyRequestDetailsPage *openDetails(const QString &requestId)
    {
        auto *page = push(new CommitteeMonthlyRequestDetailsPage(requestSnapshot(requestId)));
        EXPECT_TRUE(waitUntil([page] { return page->loadsFinished() >= 1; }));
        return page;
    }

    // Waits for the next load of the page after the given count.
    static void waitForLoad(CommitteeMonthlyRequestDetailsPage *page, int after)
    {
        EXPECT_TRUE(waitUntil([page, after] { return page->loadsFinished() > after; }));
    }

    static QDialog *dialog(const QString &name)
    {
        QDialog *open = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (open = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return open;
    }

    static bool dialogGone(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    static QString textOf(const QWidget *root, const QString &name)
    {
        const QLabel *label = root ? root->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid;
};
