/*
 * Drives the real screen through its widgets, found by object name, and checks the outcome in
 * stored documents and recorded pushes. The usual order is to seed the roster, call open, then
 * openSection, assign lessons and saveAndClosePreview, after which storedAll and schedulePushes
 * show the result. Loading and saving finish later than the call that starts them, so the helpers
 * wait on the page's state before going on.
 */
#pragma once
// The weekly timetable screen signed in as a school manager of sch1, over a small roster: grade
// "الأول" with sections sec1 ("أ") and sec2 ("ب"), teachers linked to some of their subjects.

#include "ui_fixture.h"
#include "backend/json_codec.h"
#include "timetables/manager_student_schedule_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPushButton>
#include <QUrl>
#include <memory>

class TimetableScreenTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The account must exist before the sign-in below, which repeats the same username and
        // password.
        seedAccount(u"tt_manager"_s, u"secret-1"_s,
                    {{"role", "manager"}, {"fullName", "مدير المدرسة"}, {"schoolIds", kTestSchools}});
        signInAs(u"tt_manager"_s, u"secret-1"_s);
    }

    void TearDown() override
    {
        // The screen is destroyed before the base tears down, so no page outlives what the base
        // set up.
        window.reset();
        UiTest::TearDown();
    }

    static void seedStudent(const QString &id, const QString &grade, const QString &sectionId,
                            const QString &sectionName, const QString &userUid = {}, const QString &school = u"sch1"_s)
    {
        QJsonObject data{{"schoolId", school}, {"gradeName", grade}, {"sectionId", sectionId},
                         {"sectionName", sectionName}, {"fullName", id}};
        // A null uid leaves the field out, while a blank string such as "  " is stored as it is.
        // This lets a test tell a missing account link from a blank one.
        if (!userUid.isNull())
            data.insert(u"userUid"_s, userUid);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    static QJsonObject assignment(const QString &subject, const QString &sectionId = u"sec1"_s,
                                  const QString &subjectId = {}, const QString &grade = u"الأول"_s)
    {
        // gradeId is built from the subject, so two assignments in the same grade carry different
        // grade ids. For example, assignment(u"علوم"_s, u"sec2"_s) gives gradeId "row_علوم" and
        // section name "ب", with no subjectId field.
        QJsonObject entry{{"schoolId", "sch1"}, {"schoolName", "مدرسة النور"}, {"gradeName", grade},
                          {"gradeId", "row_" + subject}, {"sectionId", sectionId},
                          {"sectionName", sectionId == u"sec1"_s ? "أ" : "ب"}, {"subject", subject}};
        if (!subjectId.isEmpty())
            entry.insert(u"subjectId"_s, subjectId);
        return entry;
    }

    static void seedTeacher(const QString &id, const QString &fullName, const QJsonArray &assignments)
    {
        seedUser(id, {{"role", "teacher"}, {"fullName", fullName}, {"schoolIds", QJsonArray{"sch1"}},
                      {"assignments", assignments}});
    }

    // The roster most cases use: two students of sec1 (one account shared, one blank), one of sec2.
    static void seedRoster()
    {
        // The four sec1 records hold two distinct accounts once trimmed and blanks are dropped:
        // uid-1 twice, uid-2 with spaces around it, and one blank. The accounts seeded below use
        // the plain ids.
        seedStudent(u"st1"_s, u"الأول"_s, u"sec1"_s, u"أ"_s, u"uid-1"_s);
        seedStudent(u"st2"_s, u"الأول"_s, u"sec1"_s, u"أ"_s, u" uid-2 "_s);
        seedStudent(u"st3"_s, u"الأول"_s, u"sec1"_s, u"أ"_s, u"uid-1"_s);
        seedStudent(u"st4"_s, u"الأول"_s, u"sec1"_s, u"أ"_s, u"  "_s);
        seedStudent(u"st5"_s, u"الأول"_s, u"sec2"_s, u"ب"_s, u"uid-5"_s);
        // The students' accounts: a push goes only to accounts of the sender's schools.
        for (const QString &uid : {u"uid-1"_s, u"uid-2"_s, u"uid-5"_s})
            seedUser(uid, {{"role", "student"}, {"schoolId", "sch1"}});
        seedTeacher(u"t_math"_s, u"أ. سعيد كريم"_s, {assignment(u"رياضيات"_s)});
        // This teacher has the same subject in both sections, unlike the mathematics teacher, who
        // has sec1 alone.
        seedTeacher(u"t_sci"_s, u"ليلى حسن"_s, {assignment(u"علوم"_s), assignment(u"علوم"_s, u"sec2"_s)});
    }

    // The screen on a navigator of its own, once the students and lesson times have arrived.
    ManagerStudentSchedulePage *open()
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 900);
        // A plain widget sits at the bottom of the stack, so the schedule page is not the first
        // page.
        window->push(new QWidget);
        auto *page = new ManagerStudentSchedulePage(u"sch1"_s, u"مدرسة النور"_s);
        window->push(page);
        window->show();
        // A timeout marks the test as failed but the page is still returned. The caller does not
        // own it, and a second open replaces the navigator it was pushed on.
        EXPECT_TRUE(waitUntil([&] { return page->studentsArrived() && !page->isLoadingLessonTimes(); }));
        return page;
    }

    static bool choose(QComboBox *box, const QString &text)
    {
        const int index = box ? box->findText(text) : -1;
        if (index < 0)
            return false;
        box->setCurrentIndex(index);
        // Changing the index from code does not emit activated, which Qt sends for a user's
        // choice, so it is emitted by hand. It is sent even when the index was already current. A
        // null box or a text not in the list returns false before this.
        emit box->activated(index);
        return true;
    }

    // Chooses the grade and the section and waits for their choices and timetable.
    bool openSection(ManagerStudentSchedulePage *page, const QString &grade, const QString &section)
    {
        if (!choose(find<QComboBox>(page, u"scheduleGrade"_s), grade))
            return false;
        // The count is taken before the section is chosen, so a load that finishes at once is
        // still noticed. If it is 0 here, the wait ends when it reaches 1 or more and the save
        // button exists.
        const int loads = page->sectionLoads();
        if (!choose(find<QComboBox>(page, u"scheduleSection"_s), section))
            return false;
        return waitUntil([&] { return page->sectionLoads() > loads && find<QWidget>(page, u"scheduleSave"_s); });
    }

    static QComboBox *lessonBox(ManagerStudentSchedulePage *page, int lessonIndex)
    {
        return find<QComboBox>(page, u"scheduleLesson_"_s + QString::number(lessonIndex));
    }

    bool selectDay(ManagerStudentSchedulePage *page, int dayOrder)
    {
        auto *chip = find<QPushButton>(page, u"scheduleDay_"_s + QString::number(dayOrder));
        if (!chip)
            return false;
        chip->click();
        return waitUntil([&] {
            auto *now = find<QPushButton>(page, u"scheduleDay_"_s + QString::number(dayOrder));
            // The wait needs a new, checked button in place of the clicked one, which shows that
            // the day's widgets were rebuilt. The old pointer is only compared, not used.
            return now && now != chip && now->isChecked();
        });
    }

    bool assign(ManagerStudentSchedulePage *page, int dayOrder, int lessonIndex, const QString &entry)
    {
        // The lesson box is looked up after the day has changed, because the right side runs only
        // when selectDay succeeds. Looking it up earlier would find a box of the former day.
        return selectDay(page, dayOrder) && choose(lessonBox(page, lessonIndex), entry);
    }

    // Saves and waits for the preview the save opens; closes it and waits for the save to end.
    bool saveAndClosePreview(ManagerStudentSchedulePage *page)
    {
        // Needs an open section, since the save button has to be there.
        find<QPushButton>(page, u"scheduleSave"_s)->click();
        QWidget *preview = nullptr;
        if (!waitUntil([&] {
                preview = window->top();
                // The preview is recognised by object name, and the push animation must be over
                // before it is read and popped.
                return preview && preview->objectName() == u"studentSchedulePage"_s && !window->isAnimating();
            }))
            return false;
        // The properties are copied before the pop, so tests can check them after the preview has
        // closed. When the preview does not appear, the values of an earlier save remain.
        lastPreview = {{u"schoolId"_s, preview->property("schoolId")},
                       {u"gradeName"_s, preview->property("gradeName")},
                       {u"sectionId"_s, preview->property("sectionId")}};
        lastBar = NorvoSnackBar::currentText(page);
        window->popPage(preview);
        // The save counts as finished when the page has stopped saving, the pop animation is over
        // and the button can be pressed again.
        return waitUntil([&] {
            return !page->isSaving() && !window->isAnimating() && find<QPushButton>(page, u"scheduleSave"_s)->isEnabled();
        });
    }

    // Every stored document of a collection by id, read past the client.
    static QMap<QString, QVariantMap> storedAll(const QString &collection)
    {
        StandIn::Request r;
        // The collection path is percent-encoded because it goes into a query value: a slash
        // inside it becomes %2F.
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        // Another status fails the test with the response body as the message, but reading goes
        // on.
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QMap<QString, QVariantMap> docs;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            docs.insert(row.toMap().value(u"document_id"_s).toString(), row.toMap().value(u"data"_s).toMap());
        return docs;
    }

    static QList<QJsonObject> schedulePushes()
    {
        QList<QJsonObject> bodies;
        for (const QJsonValue &row : StandIn::pushes()) {
            const QJsonObject body = row.toObject().value(u"body"_s).toObject();
            // A push without data or type yields an empty string here and is skipped.
            if (body.value(u"data"_s).toObject().value(u"type"_s).toString() == u"scheduleUpdate"_s)
                bodies << body;
        }
        return bodies;
    }

    // Empty until open is called, and released in TearDown.
    std::unique_ptr<NorvoNavigator> window;
    QVariantMap lastPreview;
    QString lastBar;
};
