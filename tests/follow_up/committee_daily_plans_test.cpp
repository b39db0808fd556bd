// The committee's daily plans screen against the stand-in, signed in as a real exam committee: the
// access switch per teacher and school (one message per pair, following the latest change), which
// teachers get a switch, the live list of the school's daily plans, and the write path's checks on
// the access message.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "follow_up/committee_daily_plans_page.h"
#include "local_backend/backend_probe.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// A label's text under the root; empty when there is none.
QString dailyText(const QWidget *root, const QString &name)
{
    // findChild also returns labels that are hidden, so this reads text inside a plan's closed
    // body. A missing label and an empty one both give an empty string.
    const auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

const QString kDailyPassword = u"daily-plans-pass-1"_s;

// Only the school differs between units, so when a teacher's card appears under one school and not
// under another, subject, grade and section cannot be the cause.
QJsonObject unit(const char *school, const char *schoolName)
{
    return {{"schoolId", school}, {"schoolName", schoolName}, {"subject", "رياضيات"}, {"gradeId", "g4"},
            {"gradeName", "الرابع"}, {"sectionId", "c2"}, {"sectionName", "أ"}};
}

// Every test starts with the committee signed in and three teachers who differ only in how they
// are tied to the schools: by units in one school, by units in both, or by the profile alone. No
// access message or daily plan is seeded here, so each switch starts without a stored state.
class DailyPlansTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // s1 is مدرسة النور and s2 is مدرسة الفجر; ids and names are matched by position.
        // committeeProfile() repeats these values for the page, so the two must be changed
        // together.
        committeeUid = seedAccount(u"daily.committee"_s, kDailyPassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                    {"schoolIds", QJsonArray{"s1", "s2"}},
                                    {"schoolNames", QJsonArray{"مدرسة النور", "مدرسة الفجر"}}});
        // Both schools in its profile, but it teaches only in s1.
        onlyS1 = teacher(u"daily.one"_s, "أحمد", QJsonArray{"s1", "s2"}, QJsonArray{unit("s1", "مدرسة النور")});
        // With an empty school list teacher() leaves the schoolIds field out altogether, so this
        // teacher's place in both schools rests on its units alone.
        both = teacher(u"daily.both"_s, "بشير", QJsonArray{}, QJsonArray{unit("s1", "مدرسة النور"), unit("s2", "مدرسة الفجر")});
        // Named by s1 without teaching anything there.
        unassigned = teacher(u"daily.none"_s, "جميل", QJsonArray{"s1"}, QJsonArray{});
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 1000);
        // A blank page lies at the bottom of the stack, and open() pushes the tested page on top
        // of it.
        window->push(new QWidget);
        window->show();
        // Signing in comes after the seeding because the account and its password must exist by
        // then.
        signInAs(u"daily.committee"_s, kDailyPassword);
    }

    void TearDown() override
    {
        // The window is destroyed before the base fixture is taken down, the reverse of the order
        // in SetUp. A page still open in it therefore does not outlive what UiTest provides.
        window.reset();
        UiTest::TearDown();
    }

    // Seeds a teacher in two steps: the uid is known only once seedAccount has returned it, so the
    // user record that repeats uid, email and username can be written only afterwards.
    QString teacher(const QString &username, const char *name, const QJsonArray &schoolIds, const QJsonArray &units)
    {
        QJsonObject record{{"role", "teacher"}, {"fullName", name}, {"assignments", units}};
        if (!schoolIds.isEmpty())
            record.insert(u"schoolIds"_s, schoolIds);
        const QString uid = seedAccount(username, kDailyPassword, record);
        QJsonObject withUid = record;
        withUid.insert(u"uid"_s, uid);
        withUid.insert(u"email"_s, email(username));
        withUid.insert(u"username"_s, username);
        seedUser(uid, withUid);
        return uid;
    }

    static QVariantMap committeeProfile()
    {
        return {{u"fullName"_s, u"لجنة النور"_s},
                {u"schoolIds"_s, QVariantList{u"s1"_s, u"s2"_s}},
                {u"schoolNames"_s, QVariantList{u"مدرسة النور"_s, u"مدرسة الفجر"_s}}};
    }

    // Puts the page on the window and waits until it can be tapped: its first build is reported or
    // its message is visible, and the push animation has ended. The spy is attached before the
    // push, because a signal sent during the push would otherwise be missed and the wait would run
    // out.
    CommitteeDailyPlansPage *open(const QVariantMap &profile = committeeProfile())
    {
        auto *page = new CommitteeDailyPlansPage(profile);
        QSignalSpy rebuilt(page, &CommitteeDailyPlansPage::rebuilt);
        window->push(page);
        // Without schools the page is built before it is shown: nothing to wait for but its message.
        EXPECT_TRUE(waitUntil([&] {
            return (rebuilt.count() > 0 || !shownText(page, u"committeeDailyPlansMessage"_s).isEmpty())
                   && !window->isAnimating();
        }));
        return page;
    }

    QCheckBox *accessSwitch(CommitteeDailyPlansPage *page, const QString &uid)
    {
        // Once the card's live messages are in: a write before the subscription has joined could
        // pass it by under a loaded machine.
        QCheckBox *box = nullptr;
        // The card and its box are looked up again on each round, so a card replaced in the
        // meantime is not held on to. If the wait runs out, the failure is recorded and null is
        // returned, which is why callers check the pointer before tapping.
        EXPECT_TRUE(waitUntil([&] {
            QWidget *card = findShown(page, u"committeeDailyPlansTeacher_"_s + uid);
            // A property that was never set reads as an invalid variant and so as false; a card
            // that has not yet set "delivered" simply keeps the wait going.
            box = card && card->property("delivered").toBool()
                      ? findShown<QCheckBox>(card, u"committeeDailyPlansAccess_"_s + uid)
                      : nullptr;
            return box != nullptr;
        })) << uid.toStdString();
        return box;
    }

    // Reads the text as it stands and does not wait. Where the text may arrive later, the caller
    // has to poll this itself, as the test of the two schools does.
    QString accessText(CommitteeDailyPlansPage *page, const QString &uid)
    {
        QWidget *card = findShown(page, u"committeeDailyPlansTeacher_"_s + uid);
        return card ? shownText(card, u"committeeDailyPlansAccessText"_s) : QString();
    }

    // An ASSERT in here leaves only this helper, not the test that called it; the test still fails
    // but runs on with whichever school is selected.
    void chooseSchool(CommitteeDailyPlansPage *page, const QString &schoolId)
    {
        auto *box = findShown<QComboBox>(page, u"committeeDailyPlansSchool"_s);
        ASSERT_NE(box, nullptr);
        const int index = box->findData(schoolId);
        ASSERT_GE(index, 0);
        // Attached before the index changes, so that only the rebuild caused by this choice ends
        // the wait, not one that came earlier.
        QSignalSpy rebuilt(page, &CommitteeDailyPlansPage::rebuilt);
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the
        // user. Emitting it by hand stands for that choice. The selected school is then expected
        // to have changed at once, while the cards follow later.
        Q_EMIT box->activated(index);
        ASSERT_EQ(page->selectedSchoolId(), schoolId);
        // The earlier school's cards stay until the new teachers are in.
        ASSERT_TRUE(waitUntil([&] { return rebuilt.count() > 0; }));
    }

    // The access messages stored for the pair, past the rules.
    static QList<QVariantMap> accessMessages(const QString &schoolId, const QString &uid)
    {
        // json_agg over no rows yields null, so coalesce turns that into an empty array and a pair
        // without messages gives an empty list.
        const QByteArray rows = BackendProbe::sql(
            "SELECT coalesce(json_agg(json_build_object('id', document_id, 'data', data)), '[]') FROM public.norvo_documents "
            "WHERE collection_path = 'exam_committee_messages' AND data ->> 'type' = 'dailyPlanAccess' "
            "AND data ->> 'schoolId' = '" + schoolId.toUtf8() + "' AND data ->> 'teacherUid' = '" + uid.toUtf8() + "'");
        QList<QVariantMap> out;
        for (const QVariant &row : QJsonDocument::fromJson(rows).toVariant().toList()) {
            QVariantMap data = row.toMap().value(u"data"_s).toMap();
            // The document id is kept outside the data in the table. It is added under a key with
            // a leading underscore so that a test can compare it along with the fields.
            data.insert(u"_documentId"_s, row.toMap().value(u"id"_s));
            out.append(data);
        }
        return out;
    }

    static void seedDailyPlan(const QString &id, QJsonObject fields)
    {
        // toString falls back to "dailyPlan" only when entryType is not a string: a record without
        // the field becomes a daily plan, while "quiz" or "preparation" stays as given.
        fields.insert(u"entryType"_s, fields.value(u"entryType"_s).toString(u"dailyPlan"_s));
        StandIn::seedDocument(u"lesson_plans"_s, id, fields);
    }

    // The plan cards in screen order, by document id.
    static QStringList planCards(QWidget *page)
    {
        // A host that is not shown gives an empty list rather than a failure, so this can be
        // polled while the page is still being filled.
        QWidget *host = findShown(page, u"committeeDailyPlansReceived"_s);
        QStringList ids;
        if (!host)
            return ids;
        for (QWidget *card : host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // isHidden is also true for a new child that has not been shown yet. Only a card that
            // was hidden by an explicit call is left out; one merely waiting for its first show
            // still counts.
            if (!card->objectName().startsWith(u"committeeDailyPlan_"_s)
                || (card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                continue;
            ids << card->objectName().mid(QStringLiteral("committeeDailyPlan_").size());
        }
        return ids;
    }

    // As a member it is set up before SetUp runs, so the zone is fixed before any page formats a
    // date. The expected 05/03/2026 further down depends on it.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid, onlyS1, both, unassigned;
};

// Takes one switch through on, off and on again and counts the stored messages after each step.
// The count must stay at one while the content follows the last tap.
TEST_F(DailyPlansTest, TwoTogglesOfOneSwitchLeaveOneMessageOffThatCarriesTheLatestChange)
{
    CommitteeDailyPlansPage *page = open();
    chooseSchool(page, u"s1"_s);
    QCheckBox *box = accessSwitch(page, onlyS1);
    ASSERT_NE(box, nullptr);
    // Nothing is stored for this pair yet, and the absence of a message must read as access not
    // granted.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(accessText(page, onlyS1), u"الخطة اليومية غير مفعلة"_s);

    tap(box);
    ASSERT_TRUE(waitUntil([&] { return box->isChecked(); })) << "the written message comes back on";
    EXPECT_EQ(accessText(page, onlyS1), u"الخطة اليومية مفتوحة لهذا المدرس"_s);
    // The table is read as soon as the switch shows on, with no further wait. The test therefore
    // also requires that the switch does not turn on before the message is stored.
    QList<QVariantMap> stored = accessMessages(u"s1"_s, onlyS1);
    ASSERT_EQ(stored.size(), 1);
    // A copy, because stored is filled again after the withdrawal and the first createdAt is still
    // needed for the comparison there.
    const QVariantMap granted = stored.first();
    // The id is made of school and teacher, for example "s1_" followed by the uid. A second write
    // for the same pair thus lands on the same document instead of adding one.
    EXPECT_EQ(granted.value(u"_documentId"_s).toString(), u"s1_"_s + onlyS1);
    EXPECT_EQ(granted.value(u"enabled"_s), QVariant(true));
    EXPECT_EQ(granted.value(u"recipientUid"_s).toString(), onlyS1);
    EXPECT_EQ(granted.value(u"teacherName"_s).toString(), u"أحمد"_s);
    EXPECT_EQ(granted.value(u"senderUid"_s).toString(), committeeUid);
    EXPECT_EQ(granted.value(u"committeeUid"_s).toString(), committeeUid);
    EXPECT_EQ(granted.value(u"senderRole"_s).toString(), u"examCommittee"_s);
    // The committee has two schools, but the message names only the one chosen on the page.
    EXPECT_EQ(granted.value(u"schoolIds"_s).toList(), QVariantList{u"s1"_s});
    EXPECT_EQ(granted.value(u"schoolNames"_s).toList(), QVariantList{u"مدرسة النور"_s});
    EXPECT_EQ(granted.value(u"isRead"_s), QVariant(true));
    EXPECT_EQ(granted.value(u"createdAt"_s), granted.value(u"updatedAt"_s));

    tap(box);
    ASSERT_TRUE(waitUntil([&] { return !box->isChecked(); }));
    stored = accessMessages(u"s1"_s, onlyS1);
    ASSERT_EQ(stored.size(), 1) << "one message per school and teacher";
    EXPECT_EQ(stored.first().value(u"enabled"_s), QVariant(false));
    // Each change renews createdAt as well as updatedAt; a createdAt kept from the grant would
    // fail here and in the next check.
    EXPECT_EQ(stored.first().value(u"createdAt"_s), stored.first().value(u"updatedAt"_s));
    // The times are compared as text. That matches the order in time as long as both are written
    // in the same ISO 8601 form and zone.
    EXPECT_GT(stored.first().value(u"createdAt"_s).toString(), granted.value(u"createdAt"_s).toString())
        << "its time is that of the withdrawal";

    tap(box);
    ASSERT_TRUE(waitUntil([&] { return box->isChecked(); })) << "granted again";
    EXPECT_EQ(accessMessages(u"s1"_s, onlyS1).size(), 1);
}

TEST_F(DailyPlansTest, OnlyTeachersWithAUnitInTheSchoolGetASwitchAndEachSchoolHasItsOwn)
{
    CommitteeDailyPlansPage *page = open();
    // The profile lists s1 first, so starting on s2 shows that the schools are sorted by name and
    // not taken in profile order.
    EXPECT_EQ(page->selectedSchoolId(), u"s2"_s) << "the first school by name: مدرسة الفجر";
    chooseSchool(page, u"s1"_s);
    QCheckBox *inS1 = accessSwitch(page, both);
    ASSERT_NE(inS1, nullptr);
    ASSERT_NE(accessSwitch(page, onlyS1), nullptr);
    // findShown does not wait, so this absence means something only after the two cards above have
    // arrived.
    EXPECT_EQ(findShown(page, u"committeeDailyPlansTeacher_"_s + unassigned), nullptr)
        << "named by the school, teaching nothing there";
    tap(inS1);
    ASSERT_TRUE(waitUntil([&] { return inS1->isChecked(); })) << NorvoSnackBar::currentText(page).toStdString();

    chooseSchool(page, u"s2"_s);
    // The box has to be fetched again: inS1 belongs to a card of the school just left and must not
    // be used after the change.
    QCheckBox *inS2 = accessSwitch(page, both);
    ASSERT_NE(inS2, nullptr);
    EXPECT_TRUE(waitUntil([&] { return accessText(page, both) == u"الخطة اليومية غير مفعلة"_s; }));
    EXPECT_FALSE(inS2->isChecked()) << "granted in s1 only";
    EXPECT_EQ(findShown(page, u"committeeDailyPlansTeacher_"_s + onlyS1), nullptr)
        << "s2 in its profile, but no unit there";
}

TEST_F(DailyPlansTest, TheChosenSchoolsDailyPlansShowLiveNewestFirst)
{
    // The spaces around the grade name must be gone in the subtitle. The plan date is 21:00 UTC on
    // the 4th, which is 00:00 on the 5th at UTC+3.
    seedDailyPlan(u"old"_s, {{"schoolId", "s1"}, {"teacherName", "أحمد"}, {"subjectName", "رياضيات"},
                             {"gradeName", " الرابع "}, {"sectionName", "أ"}, {"title", "الكسور"},
                             {"details", "شرح الكسور"}, {"planDate", "2026-03-04T21:00:00.000Z"},
                             {"createdAt", "2026-03-04T08:00:00.000Z"}});
    // Each field here is absent, only spaces or unreadable, so the card has to fall back on its
    // default texts throughout.
    seedDailyPlan(u"blank"_s, {{"schoolId", "s1"}, {"sectionName", "  "}, {"details", "   "},
                               {"planDate", "not a date"}, {"createdAt", "2026-03-06T08:00:00.000Z"}});
    seedDailyPlan(u"undated"_s, {{"schoolId", "s1"}, {"teacherName", "بشير"}, {"details", "مراجعة"}});
    // This and the quiz carry the latest times of all the seeded plans; if the filter on entryType
    // let them through, they would stand at the top of the list.
    seedDailyPlan(u"prep"_s, {{"schoolId", "s1"}, {"entryType", "preparation"}, {"createdAt", "2026-03-07T08:00:00.000Z"}});
    seedDailyPlan(u"quiz"_s, {{"schoolId", "s1"}, {"entryType", "quiz"}, {"createdAt", "2026-03-07T08:00:00.000Z"}});
    seedDailyPlan(u"other"_s, {{"schoolId", "s2"}, {"teacherName", "بشير"}, {"createdAt", "2026-03-05T08:00:00.000Z"}});

    CommitteeDailyPlansPage *page = open();
    chooseSchool(page, u"s1"_s);
    ASSERT_TRUE(waitUntil([&] { return planCards(page).size() == 3; })) << planCards(page).join(u',').toStdString();
    // The order follows createdAt: blank is from the 6th, old from the 4th, and undated has no
    // time and goes last.
    EXPECT_EQ(planCards(page), (QStringList{u"blank"_s, u"old"_s, u"undated"_s}));

    QWidget *old = findShown(page, u"committeeDailyPlan_old"_s);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(shownText(old, u"committeeDailyPlanTitle"_s), u"أحمد • رياضيات"_s);
    // The local day of the stored time (UTC+3): the 5th.
    EXPECT_EQ(shownText(old, u"committeeDailyPlanSubtitle"_s), u"05/03/2026 • الرابع • شعبة أ"_s);
    // Uses find instead of findShown, because the body exists while it is still closed.
    QWidget *body = find(old, u"committeeDailyPlanBody"_s);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isHidden()) << "closed until tapped";
    tap(find(old, u"committeeDailyPlanHeader"_s));
    EXPECT_FALSE(body->isHidden());
    EXPECT_EQ(dailyText(old, u"committeeDailyPlanTitleText"_s), u"الكسور"_s);
    EXPECT_EQ(dailyText(old, u"committeeDailyPlanDetails"_s), u"شرح الكسور"_s);

    QWidget *blank = findShown(page, u"committeeDailyPlan_blank"_s);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(shownText(blank, u"committeeDailyPlanTitle"_s), u"مدرس • مادة"_s);
    // The date cannot be read, the grade is missing and the section is only spaces, so no part is
    // left to join and a single dash stands in.
    EXPECT_EQ(shownText(blank, u"committeeDailyPlanSubtitle"_s), u"-"_s);
    EXPECT_EQ(find(blank, u"committeeDailyPlanTitleText"_s), nullptr) << "no title row without a title";
    EXPECT_EQ(dailyText(blank, u"committeeDailyPlanDetails"_s), u"لم يضف المدرس تفاصيل."_s);

    // A plan sent now appears at the top while the screen is open.
    seedDailyPlan(u"new"_s, {{"schoolId", "s1"}, {"teacherName", "بشير"}, {"createdAt", "2026-03-09T08:00:00.000Z"}});
    // value(0) gives an empty string for an empty list, so polling does not fail if the cards are
    // being replaced at that moment.
    EXPECT_TRUE(waitUntil([&] { return planCards(page).value(0) == u"new"_s; })) << planCards(page).join(u',').toStdString();

    chooseSchool(page, u"s2"_s);
    EXPECT_TRUE(waitUntil([&] { return planCards(page) == QStringList{u"other"_s}; }))
        << planCards(page).join(u',').toStdString();
}

TEST_F(DailyPlansTest, ASchoolWithoutDailyPlansSaysSo)
{
    CommitteeDailyPlansPage *page = open();
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"committeeDailyPlansNone"_s) == u"لا توجد خطط يومية مستلمة بعد."_s; }));
}

TEST_F(DailyPlansTest, AProfileWithoutSchoolsShowsOnlyItsMessage)
{
    // The signed-in account has two schools, but this profile has none, so the page must go by the
    // profile it was given. Here open() returns through the message half of its wait.
    CommitteeDailyPlansPage *page = open({{u"fullName"_s, u"لجنة"_s}});
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"committeeDailyPlansMessage"_s) == u"لا توجد مدارس مرتبطة باللجنة."_s; }));
    EXPECT_EQ(findShown(page, u"committeeDailyPlansSchool"_s), nullptr);
    EXPECT_EQ(findShown(page, u"committeeDailyPlansReceived"_s), nullptr);
}

TEST_F(DailyPlansTest, AFailedWriteShowsItsBarAndTheSwitchKeepsTheStoredState)
{
    CommitteeDailyPlansPage *page = open();
    chooseSchool(page, u"s1"_s);
    QCheckBox *box = accessSwitch(page, both);
    ASSERT_NE(box, nullptr);
    // Set only once the page and the card have loaded, so that the failure meets the write caused
    // by the tap.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_committee_write"_s, 1, 500);
    tap(box);
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page).startsWith(u"تعذر تحديث الصلاحية: "_s); }))
        << NorvoSnackBar::currentText(page).toStdString();
    // A click flips a QCheckBox by itself, so the refused write must leave it back in the stored
    // state, which is off.
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(accessMessages(u"s1"_s, both).isEmpty());
    EXPECT_NE(findShown(page, u"committeeDailyPlansTeacher_"_s + both), nullptr) << "the card stays";
}

// --- The write path's checks on the access message, as each account calls it over the wire

class DailyPlanAccessWritePath : public DailyPlansTest
{
protected:
    // A message that the write path accepts as it stands for s1 and the teacher with units there.
    // The cases below change only a few of its fields.
    QVariantMap message(const QString &schoolId, const QString &uid) const
    {
        return {{u"type"_s, u"dailyPlanAccess"_s},  {u"teacherUid"_s, uid},       {u"teacherName"_s, u"أحمد"_s},
                {u"recipientUid"_s, uid},            {u"senderUid"_s, committeeUid}, {u"senderRole"_s, u"examCommittee"_s},
                {u"schoolId"_s, schoolId},           {u"schoolIds"_s, QVariantList{schoolId}},
                {u"enabled"_s, true},                {u"isRead"_s, true},          {u"committeeUid"_s, committeeUid},
                {u"createdAt"_s, u"2026-03-01T08:00:00.000Z"_s}, {u"updatedAt"_s, u"2026-03-01T08:00:00.000Z"_s}};
    }

    // The caller's token is made from uid, independently of who is signed in and of the senders
    // named in data. A message can therefore claim one account while another sends it.
    static StandIn::HttpResult writeAs(const QString &uid, const QString &id, const QVariantMap &data)
    {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_exam_committee_write"_s,
                                 QJsonObject{{u"p_collection"_s, u"exam_committee_messages"_s}, {u"p_document_id"_s, id},
                                             {u"p_data"_s, QJsonObject::fromVariantMap(data)}, {u"p_merge"_s, true}},
                                 BackendProbe::userToken(uid, 600));
    }
};

TEST_F(DailyPlanAccessWritePath, RefusesWhatIsNotTheCommitteesOwnSwitchOfItsSchools)
{
    const QString outsider = seedAccount(u"daily.outsider"_s, kDailyPassword,
                                         {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s9"}}});
    seedUser(outsider, {{"role", "examCommittee"}, {"uid", outsider}, {"schoolIds", QJsonArray{"s9"}}});
    const QString id = u"s1_"_s + both;
    struct Case
    {
        const char *what;
        QString caller;
        QString id;
        QVariantMap change;
        QString refusal;
    };
    // Each case breaks one rule and keeps the rest consistent, so the expected refusal can come
    // only from its own check. For the teacher of another school, for instance, the id, the school
    // fields and both teacher fields all agree on s2, and only the membership is wrong.
    const QList<Case> cases{
        {"a teacher granting itself", both, id, {{u"senderUid"_s, both}, {u"committeeUid"_s, both}},
         u"صلاحية الخطة اليومية تمنحها اللجنة الامتحانية فقط"_s},
        {"a committee of another school", outsider, id, {{u"senderUid"_s, outsider}, {u"committeeUid"_s, outsider}},
         u"هذه المدرسة ليست ضمن نطاق حساب اللجنة"_s},
        {"in another committee's name", committeeUid, id, {{u"committeeUid"_s, outsider}},
         u"لا يمكن تعديل الصلاحية باسم لجنة أخرى"_s},
        {"to someone else than its teacher", committeeUid, id, {{u"recipientUid"_s, onlyS1}},
         u"الصلاحية موجهة إلى غير المدرس المذكور فيها"_s},
        {"under an id of another pair", committeeUid, u"s2_"_s + both, {}, u"معرف الصلاحية لا يطابق المدرسة والمدرس"_s},
        {"for a teacher of another school", committeeUid, u"s2_"_s + unassigned,
         {{u"schoolId"_s, u"s2"_s}, {u"schoolIds"_s, QVariantList{u"s2"_s}}, {u"teacherUid"_s, unassigned},
          {u"recipientUid"_s, unassigned}},
         u"المدرس ليس من مدرسي هذه المدرسة"_s},
        {"for an account that is not a teacher", committeeUid, u"s1_"_s + committeeUid,
         {{u"teacherUid"_s, committeeUid}, {u"recipientUid"_s, committeeUid}}, u"المدرس ليس من مدرسي هذه المدرسة"_s},
        {"with a switch that is not true or false", committeeUid, id, {{u"enabled"_s, u"true"_s}},
         u"حالة الصلاحية غير صحيحة"_s},
    };
    for (const Case &c : cases) {
        // Built anew for each case so that the changes of one do not carry over into the next.
        QVariantMap data = message(u"s1"_s, both);
        for (auto it = c.change.begin(); it != c.change.end(); ++it)
            data.insert(it.key(), it.value());
        const StandIn::HttpResult result = writeAs(c.caller, c.id, data);
        EXPECT_GE(result.status, 400) << c.what;
        // The status alone would also pass if a different check had refused the write; the text
        // shows which one did.
        EXPECT_TRUE(QString::fromUtf8(result.body).contains(c.refusal)) << c.what << ": " << result.body.toStdString();
    }
    // Counts the whole collection rather than one pair, since some cases write under other ids and
    // would be missed by accessMessages.
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_messages'"), 0);

    // The committee's own switch goes through, and the teacher reads it as addressed to it.
    const StandIn::HttpResult granted = writeAs(committeeUid, id, message(u"s1"_s, both));
    // The same message without any change is accepted, which shows that the refusals above came
    // from the changes.
    ASSERT_LT(granted.status, 300) << granted.body.toStdString();
    // A stored switch does not turn into another kind of message, nor another into a switch.
    QVariantMap chat = message(u"s1"_s, both);
    chat.insert(u"type"_s, u"committeeChat"_s);
    EXPECT_GE(writeAs(committeeUid, id, chat).status, 400);
    // accessMessages filters by type, so finding the row still there proves that the chat write
    // did not replace its type.
    EXPECT_EQ(accessMessages(u"s1"_s, both).size(), 1);
    EXPECT_EQ(accessMessages(u"s1"_s, both).first().value(u"enabled"_s), QVariant(true));
    // The query does not filter by teacher; with the teacher's own token, the one row returned is
    // what the read rules let that teacher see.
    const StandIn::HttpResult read = StandIn::get(
        u"/rest/v1/norvo_documents?select=data&collection_path=eq.exam_committee_messages"_s,
        BackendProbe::userToken(both, 600));
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(read.array().size(), 1);
}

} // namespace
