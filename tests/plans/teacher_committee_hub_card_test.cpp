// The teacher's committee card against the stand-in: the committee's state and the unread count
// followed while the card is shown (the count's message stream open only while the services are),
// a blank teacher id, the stopped-services dialog and how it closes, and the card's motions, which
// stop behind another screen and end with the card.
#include "plans/teacher_committee_hub_card.h"

#include "backend/norvo_backend.h"
#include "backend/realtime_channel.h"
#include "backend/realtime_client.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace teacher_committee_hub_card_test {

// Drives the card inside a navigator window, with accounts, committees and messages seeded through
// StandIn, and reads back both its state and its shown texts. The fixture signs a teacher in where
// a test needs one, seeds documents, pushes the card on its own page and then waits, because the
// card's answers arrive while the event loop runs. Sign-in has to precede seedUnread and a
// signed-in card, since teacherUid is the recipient of one and the argument of the other. The last
// test needs no window and checks static geometry and scale functions.
const QString kHubCardPassword = u"hub-card-pass-1"_s;

// The empty page pushed in SetUp stays at the bottom, so a card's page can be popped and a depth
// of 1 means that it has left.
class CommitteeHubCardTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 700);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes before the base fixture is torn down, the reverse of SetUp, so no card
        // is still on show by then.
        window.reset();
        UiTest::TearDown();
    }

    // A teacher of s1, signed in.
    void signInTeacher()
    {
        teacherUid = seedAccount(u"hub.card.teacher"_s, kHubCardPassword,
                                 {{"role", "teacher"}, {"fullName", "مدرس"}, {"schoolId", "s1"}});
        signInAs(u"hub.card.teacher"_s, kHubCardPassword);
    }

    // The profile is a copy, and its role, uid and fullName are overwritten. The isActive and
    // teacherPortalEnabled flags are stored only if the caller gives them; tests that leave them
    // out rely on a missing flag counting as on.
    static void seedCommittee(const QString &id, QJsonObject profile)
    {
        profile.insert(u"role"_s, u"examCommittee"_s);
        profile.insert(u"uid"_s, id);
        profile.insert(u"fullName"_s, u"لجنة"_s);
        StandIn::seedDocument(u"users"_s, id, profile);
    }

    // The range is half open: seedUnread(0, 3) writes m0 to m2, and seedUnread(3, 4) adds just m3,
    // so later messages do not overwrite earlier ones. Call it after signInTeacher, or the
    // recipient is empty.
    void seedUnread(int from, int to)
    {
        for (int i = from; i < to; ++i)
            StandIn::seedDocument(u"exam_committee_messages"_s, u"m%1"_s.arg(i),
                                  {{"type", "committeeChat"}, {"recipientUid", teacherUid}, {"isRead", false}});
    }

    // The card on a page of its own, pushed and settled.
    TeacherCommitteeHubCard *showCard(const QString &teacherId)
    {
        auto *page = new QWidget;
        page->setLayoutDirection(Qt::RightToLeft); // as the app lays every screen out
        auto *layout = new QVBoxLayout(page);
        // The action counts its calls, so a test can tell that a tap got through without a hub
        // page opening. It captures the fixture, so the card must not outlive it.
        auto *card = new TeacherCommitteeHubCard(teacherId, [this] { ++opened; }, page);
        layout->addWidget(card);
        layout->addStretch(1);
        window->push(page);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a push that never
        // settles is recorded as a failure and the card is still returned.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return card;
    }

    // Both values must match at the same moment. With the default of 0, a card that stops but
    // keeps its old count does not pass.
    static bool settles(TeacherCommitteeHubCard *card, bool enabled, int unread = 0)
    {
        return waitUntil([&] { return card->isCommitteeEnabled() == enabled && card->unreadCount() == unread; });
    }

    // Live subscriptions to the committee messages, of the whole program.
    static int messageChannels()
    {
        int count = 0;
        // Channels are found as QObject children of the realtime client, so a closed one leaves
        // the count only when it is no longer a child. That is why the tests wait for zero after a
        // stop.
        const auto channels = NorvoBackend::instance().realtime().findChildren<RealtimeChannel *>();
        for (const RealtimeChannel *channel : channels)
            count += channel->name().startsWith(u"norvo:exam_committee_messages:"_s) ? 1 : 0;
        return count;
    }

    static QDialog *waitForDialog()
    {
        QDialog *dialog = nullptr;
        // The assignment inside the condition keeps the dialog that ended the wait. If none
        // appears the result is null, so callers assert on it before using it.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"teacherCommitteeDisabledDialog"_s)); }));
        return dialog;
    }

    static bool dialogGone()
    {
        return waitUntil([] { return !NorvoDialogs::findOpen(u"teacherCommitteeDisabledDialog"_s); });
    }

    std::unique_ptr<NorvoNavigator> window;
    QString teacherUid;
    // GoogleTest builds a new fixture object for each test, so the count starts from 0 every time.
    int opened = 0;
};

// --- The committee's state while the card is shown

struct HubCardStopCase
{
    // Also serves as the test's name suffix, where GoogleTest accepts only letters, digits and
    // underscores and needs each name to be unique.
    const char *name;
    QJsonObject committee; // c1 as the administrator leaves it
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const HubCardStopCase &c, std::ostream *os) { *os << c.name; }

class CommitteeHubCardStops : public CommitteeHubCardTest, public ::testing::WithParamInterface<HubCardStopCase> {};

TEST_P(CommitteeHubCardStops, TheCardTurnsWhileShownAndTheCountIsWatchedOnlyWhileOpen)
{
    signInTeacher();
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"isActive", true}, {"teacherPortalEnabled", true}});
    seedUnread(0, 3);
    TeacherCommitteeHubCard *card = showCard(teacherUid);
    ASSERT_TRUE(settles(card, true, 3));
    EXPECT_EQ(shownText(card, u"teacherCommitteeHubBadge"_s), u"3"_s);
    EXPECT_EQ(messageChannels(), 1);
    // The state changes before the look has finished moving, so the screenshot waits for both
    // motions to reach their ends.
    ASSERT_TRUE(waitUntil([&] { return card->stoppedShare() == 0 && card->entranceScale() == 1; })) << "the open look";
    saveScreenshot(card, u"teacher_committee_hub_card_open"_s);

    // Written directly and not through seedCommittee, so the case brings its own uid and only the
    // role is added.
    QJsonObject stopped = GetParam().committee;
    stopped.insert(u"role"_s, u"examCommittee"_s);
    StandIn::seedDocument(u"users"_s, u"c1"_s, stopped);
    ASSERT_TRUE(settles(card, false, 0));
    EXPECT_EQ(shownText(card, u"teacherCommitteeHubTitle"_s), u"اللجنة الامتحانية غير مفعلة"_s);
    EXPECT_EQ(shownText(card, u"teacherCommitteeHubBadge"_s), QString());
    EXPECT_FALSE(card->isWatchingUnread());
    EXPECT_TRUE(waitUntil([] { return messageChannels() == 0; })) << "the count's stream was left open";
    ASSERT_TRUE(waitUntil([&] { return card->stoppedShare() == 1; })) << "the stopped look";
    saveScreenshot(card, u"teacher_committee_hub_card_stopped"_s);

    // A message that comes while stopped shows once the services are open again.
    seedUnread(3, 4);
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}});
    // Four is m0 to m2, still unread, plus m3 written during the stop, so the count must be read
    // afresh and not resumed from 3.
    ASSERT_TRUE(settles(card, true, 4));
    EXPECT_EQ(shownText(card, u"teacherCommitteeHubBadge"_s), u"4"_s);
    EXPECT_EQ(shownText(card, u"teacherCommitteeHubTitle"_s), u"الخطة الشهرية ولجنة المتابعة"_s);
    // Exactly one channel: stopping and reopening must not stack a second subscription on the
    // first.
    EXPECT_EQ(messageChannels(), 1);
}

// Each case closes c1 to this teacher in a different way: the teacher flag, the active flag, or a
// school list naming s2 while the teacher belongs to s1.
INSTANTIATE_TEST_SUITE_P(
    Ways, CommitteeHubCardStops,
    ::testing::Values(
        HubCardStopCase{"SwitchedOffForTeachers",
                        {{"uid", "c1"}, {"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", false}}},
        HubCardStopCase{"MadeInactive", {{"uid", "c1"}, {"schoolIds", QJsonArray{"s1"}}, {"isActive", false}}},
        HubCardStopCase{"NoLongerListingTheSchool", {{"uid", "c1"}, {"schoolIds", QJsonArray{"s2"}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- A blank id and the stopped-services dialog

TEST_F(CommitteeHubCardTest, ABlankIdStaysStoppedOpensNoMessageStreamAndATapShowsTheDialog)
{
    // The teacher, an open committee and two unread messages all exist, so only the blank id can
    // keep the card stopped. It is two spaces, which a plain empty check would let through.
    signInTeacher();
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}});
    seedUnread(0, 2);
    TeacherCommitteeHubCard *card = showCard(u"  "_s);
    ASSERT_TRUE(settles(card, false));
    EXPECT_EQ(messageChannels(), 0);
    EXPECT_FALSE(card->isWatchingUnread());

    tap(find<DovraneWatermarkCard>(card, u"teacherCommitteeHubButton"_s));
    QDialog *dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(opened, 0) << "the hub cannot be reached while stopped";
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(dialog->findChildren<QPushButton *>().isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"اللجنة الامتحانية غير مفعلة"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(),
              u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً من الإدارة."_s);
    auto *panel = find<QWidget>(dialog, u"teacherCommitteeDisabledPanel"_s);
    ASSERT_NE(panel, nullptr);
    // The centre is measured only once the panel has its full width.
    ASSERT_TRUE(waitUntil([&] { return panel->width() == 320; }));
    // QRect::center rounds to whole pixels, so a panel and a dialog of different parity can differ
    // by one even when centred.
    EXPECT_NEAR(panel->geometry().center().x(), dialog->rect().center().x(), 1) << "centred";
    EXPECT_NEAR(panel->geometry().center().y(), dialog->rect().center().y(), 1) << "centred";

    // A click on the panel keeps it; one beside it closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, panel->geometry().center());
    QCoreApplication::processEvents();
    EXPECT_NE(NorvoDialogs::findOpen(u"teacherCommitteeDisabledDialog"_s), nullptr);
    // Both clicks go to the dialog in its own coordinates, so it is the position that decides.
    // This one lies near the corner, clear of the centred panel.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(dialogGone());
}

TEST_F(CommitteeHubCardTest, TheStoppedDialogClosesOnEscape)
{
    TeacherCommitteeHubCard *card = showCard(QString());
    ASSERT_TRUE(settles(card, false));
    tap(find<DovraneWatermarkCard>(card, u"teacherCommitteeHubButton"_s));
    QDialog *dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    sendKey(dialog, Qt::Key_Escape);
    ASSERT_TRUE(dialogGone());

    // It opens again, and a close request leaves the same way.
    tap(find<DovraneWatermarkCard>(card, u"teacherCommitteeHubButton"_s));
    // The dialog is looked up again because the earlier pointer may belong to one already
    // destroyed.
    dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    ASSERT_TRUE(dialogGone());
}

TEST_F(CommitteeHubCardTest, AnOpenCardRunsItsAction)
{
    signInTeacher();
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}});
    TeacherCommitteeHubCard *card = showCard(teacherUid);
    // The tap has to wait for the open state, as a stopped card answers it with the dialog and
    // leaves the count at 0.
    ASSERT_TRUE(settles(card, true));
    tap(find<DovraneWatermarkCard>(card, u"teacherCommitteeHubButton"_s));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(NorvoDialogs::findOpen(u"teacherCommitteeDisabledDialog"_s), nullptr);
}

// --- Motions

TEST_F(CommitteeHubCardTest, MotionsRunOnlyWhileShownAndEndWithTheCard)
{
    // The running count is shared by the whole program, so a motion left over from another test
    // would spoil the zero checks below.
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0);
    TeacherCommitteeHubCard *card = showCard(QString());
    ASSERT_TRUE(settles(card, false));
    EXPECT_EQ(card->cardRect().height(), TeacherCommitteeHubCard::cardHeight);
    EXPECT_EQ(card->sheenTimer()->interval(), 20000);
    EXPECT_TRUE(card->sheenTimer()->isActive());
    ASSERT_NE(card->pulseMotion(), nullptr);
    EXPECT_TRUE(card->pulseMotion()->isRunning()) << "the stopped card breathes";
    EXPECT_EQ(card->pulseMotion()->durationMs(), 2600);
    ASSERT_NE(card->entranceMotion(), nullptr);
    EXPECT_EQ(card->entranceMotion()->durationMs(), 850);

    // The sheen runs once per call, never twice at a time, and rests at its start after.
    EXPECT_EQ(card->sheenMotion(), nullptr) << "it waits for the timer";
    // Called directly, since the timer would take 20 seconds to start the first sheen.
    card->runSheen();
    ExamCommitteeMotion *sheen = card->sheenMotion();
    ASSERT_NE(sheen, nullptr);
    EXPECT_TRUE(sheen->isRunning());
    EXPECT_EQ(sheen->durationMs(), 3600);
    card->runSheen();
    EXPECT_EQ(card->sheenMotion(), sheen) << "a running sheen is not restarted";

    // Behind another screen nothing ticks; the entrance has reached its end.
    window->push(new QWidget);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    EXPECT_TRUE(waitUntil([] { return ExamCommitteeMotion::runningCount() == 0; }));
    EXPECT_FALSE(card->sheenTimer()->isActive());
    // The end values are checked while the card is covered, so it cannot come back half way
    // through its entrance.
    EXPECT_EQ(card->entranceScale(), 1.0);
    EXPECT_EQ(card->entranceSlide(), 0.0);
    EXPECT_EQ(card->sheenValue(), 0.0) << "back at its start";

    window->pop();
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    EXPECT_TRUE(card->sheenTimer()->isActive());
    // The pulse is fetched again and checked for null on each try, as it may be a new object after
    // the card returns.
    EXPECT_TRUE(waitUntil([&] { return card->pulseMotion() && card->pulseMotion()->isRunning(); }));

    // This pop removes the card's own page, so the card pointer is not used after it.
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    EXPECT_TRUE(waitUntil([] { return ExamCommitteeMotion::runningCount() == 0; }));
}

TEST(CommitteeHubCardLook, TheSheenSweepsTheGradientAndTheBreathingIsClamped)
{
    // With this width a position a falls at x = 100 * (a + 1), so the open sweep from -60 to 260
    // runs from -1.6 to 1.6 and the stopped one, from -40 to 240, from -1.4 to 1.4. The lower end
    // stays 100 to the right of the upper, which makes the line lean.
    const QRectF card(0, 0, 200, 112); // -1 at x 0, 1 at x 200
    struct Case { bool open; qreal v; qreal top; qreal bottom; };
    for (const Case c : {Case{true, 0, -60, 40}, Case{true, 0.5, 100, 200}, Case{true, 1, 260, 360},
                         Case{false, 0, -40, 60}, Case{false, 1, 240, 340}}) {
        const QLineF line = TeacherCommitteeHubCard::sheenLine(card, c.open, c.v);
        EXPECT_NEAR(line.p1().x(), c.top, 1e-9) << c.open << " " << c.v;
        EXPECT_NEAR(line.p2().x(), c.bottom, 1e-9) << c.open << " " << c.v;
        EXPECT_EQ(line.p1().y(), 0);
        EXPECT_EQ(line.p2().y(), 112);
    }
    // Values outside 0.99 to 1.01 come back as the nearer bound, and 1.0 passes unchanged.
    EXPECT_EQ(TeacherCommitteeHubCard::stoppedScale(0.985), 0.99);
    EXPECT_EQ(TeacherCommitteeHubCard::stoppedScale(1.0), 1.0);
    EXPECT_EQ(TeacherCommitteeHubCard::stoppedScale(1.015), 1.01);
}

} // namespace teacher_committee_hub_card_test
