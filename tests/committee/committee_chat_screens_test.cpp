// The committee chat screens against the stand-in, signed in as a real committee and a real
// teacher: the thread's presence through its life (open, tick, background, return, close), the
// bubbles' sides for each viewer, which system messages join a thread, the read marks of each side,
// times in the local zone, sending and a failed send; the committee's and the teacher's inboxes
// and the teacher hub's way to the teacher's inbox.
#include "captured_log.h"
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/committee_teacher_inbox_page.h"
#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_chat_thread_page.h"
#include "committee/exam_committee_service.h"
#include "committee/teacher_committee_inbox_page.h"
#include "local_backend/backend_probe.h"
#include "teacher/teacher_home_links.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QString kChatScreensPassword = u"chat-screens-pass-1"_s;

// Nobody is signed in when a test body starts. A test picks its viewer itself, usually before it
// seeds and opens a page.
class ChatScreensTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // schoolIds and schoolNames pair up by index. School s1 is also the teacher's school,
        // which is what links the two accounts.
        committeeUid = seedAccount(u"screens.committee"_s, kChatScreensPassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة الامتحانات"},
                                    {"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"مدرسة النور"}}});
        teacherUid = seedAccount(u"screens.teacher"_s, kChatScreensPassword,
                                 {{"role", "teacher"}, {"fullName", "أحمد"}, {"schoolId", "s1"}});
        // Taken from the service instead of being spelled out, so the seeded messages and the
        // expected presence follow the same rule as the application.
        threadId = ExamCommitteeService::committeeChatThreadId(committeeUid, u"s1"_s, teacherUid);
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 900);
        // A blank page at the bottom of the stack, so that a page under test can be popped with
        // something left beneath it.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, so its pages are torn down while the session and the base fixture
        // still exist.
        window.reset();
        // The period is static and one test shortens it to 300 ms. Without this line that value
        // would carry over into later tests.
        ExamCommitteeChatThreadPage::setPresencePeriod(std::chrono::seconds(25));
        UiTest::TearDown();
    }

    void signInCommittee() { switchTo(u"screens.committee"_s); }
    void signInTeacher() { switchTo(u"screens.teacher"_s); }

    // Signs out first when a session is open, so a test can change sides midway. Ends with the
    // given account as the current user.
    void switchTo(const QString &username)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        signInAs(username, kChatScreensPassword);
    }

    // Both viewers get the same participants and school; only viewerRole and viewerName differ.
    // Any role other than examCommittee is given the teacher's name.
    ExamCommitteeChatThreadPage::Thread thread(const QString &viewerRole) const
    {
        const bool committee = viewerRole == u"examCommittee"_s;
        return {.teacherUid = teacherUid, .teacherName = u"أحمد"_s, .committeeUid = committeeUid,
                .committeeName = u"لجنة الامتحانات"_s, .schoolId = u"s1"_s, .schoolName = u"مدرسة النور"_s,
                .viewerRole = viewerRole, .viewerName = committee ? u"لجنة الامتحانات"_s : u"أحمد"_s};
    }

    // Returns once the push animation has ended, so geometry checks and taps meet a page at rest.
    // The wait uses EXPECT because the ASSERT macros need a function that returns void. The
    // messages may still be loading at this point, so callers wait for them separately.
    ExamCommitteeChatThreadPage *openThread(const QString &viewerRole)
    {
        auto *page = new ExamCommitteeChatThreadPage(thread(viewerRole));
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // A chat message of the thread as the sending side writes it.
    void seedChat(const QString &id, bool fromTeacher, const QString &text, const QString &createdAt,
                  bool isRead = false)
    {
        // Sender and recipient mirror each other: with fromTeacher true, senderUid is the teacher
        // and recipientUid the committee; with false they swap. The read mark tests rely on
        // recipientUid being right.
        QJsonObject m{{"type", "committeeChat"}, {"threadId", threadId}, {"teacherUid", teacherUid},
                      {"committeeUid", committeeUid}, {"senderUid", fromTeacher ? teacherUid : committeeUid},
                      {"senderRole", fromTeacher ? "teacher" : "examCommittee"},
                      {"senderName", fromTeacher ? "أحمد" : "لجنة الامتحانات"},
                      {"recipientUid", fromTeacher ? committeeUid : teacherUid}, {"schoolId", "s1"},
                      {"message", text}, {"isRead", isRead}};
        // An empty createdAt leaves the field out altogether, which is how a test gets an undated
        // message.
        if (!createdAt.isEmpty())
            m.insert(u"createdAt"_s, createdAt);
        StandIn::seedDocument(u"exam_committee_messages"_s, id, m);
    }

    // Writes the given fields untouched, for system messages and for chats that belong to another
    // thread.
    static void seedMessage(const QString &id, const QJsonObject &data)
    {
        StandIn::seedDocument(u"exam_committee_messages"_s, id, data);
    }

    // The presence document is keyed by the user's uid, so a user has one document whichever
    // thread is open.
    static QVariantMap presenceOf(const QString &uid) { return stored(u"exam_committee_chat_presence"_s, uid); }

    // Polls until both fields agree. Active means isActive is true and activeThreadId names this
    // thread; inactive means isActive is false and the thread id is empty, so a stale id left
    // behind fails the check.
    bool presenceIs(const QString &uid, bool active)
    {
        return waitUntil([&] {
            const QVariantMap p = presenceOf(uid);
            return p.value(u"isActive"_s) == active
                   && p.value(u"activeThreadId"_s) == (active ? threadId : QString());
        });
    }

    // Reads the stored document, not the page's copy. A message without the isRead field counts as
    // unread.
    static bool isRead(const QString &id)
    {
        return stored(u"exam_committee_messages"_s, id).value(u"isRead"_s) == true;
    }

    // Keeps the page's order, so comparing with a list checks the order of the messages as well as
    // which ones were let in.
    static QStringList listedIds(const ExamCommitteeChatThreadPage *page)
    {
        QStringList ids;
        for (const QVariantMap &m : page->messages())
            ids << m.value(u"_documentId"_s).toString();
        return ids;
    }

    // The bubble of a message, mapped into the list's own coordinates.
    static QRect bubbleRect(const QWidget *page, const QString &id)
    {
        auto *row = page->findChild<QWidget *>(u"chatMessage_"_s + id);
        auto *frame = row ? row->findChild<QWidget *>(u"chatBubble"_s) : nullptr;
        // An invalid rectangle stands for a bubble that is not built yet; polling callers test
        // isValid before they use the coordinates.
        if (!frame)
            return {};
        QWidget *list = page->findChild<QWidget *>(u"chatThreadList"_s);
        // mapTo works only towards a parent widget, so the bubble has to sit somewhere inside
        // chatThreadList.
        return QRect(frame->mapTo(list, QPoint(0, 0)), frame->size());
    }

    QString committeeUid, teacherUid, threadId;
    std::unique_ptr<NorvoNavigator> window;
};

// --- Presence

TEST_F(ChatScreensTest, AnEmptyThreadInvitesTheFirstMessageAndWritesThePresence)
{
    signInCommittee();
    // Same teacher, same recipient and unread, but with a different threadId. It must neither be
    // listed nor marked read, so matching on the recipient alone would not pass.
    StandIn::seedDocument(u"exam_committee_messages"_s, u"other_thread"_s,
                          {{"type", "committeeChat"}, {"threadId", "committee_chat_x"}, {"recipientUid", committeeUid},
                           {"senderUid", teacherUid}, {"isRead", false}});
    ExamCommitteeChatThreadPage *page = openThread(u"examCommittee"_s);
    EXPECT_TRUE(presenceIs(committeeUid, true));
    const QVariantMap presence = presenceOf(committeeUid);
    EXPECT_EQ(presence.value(u"schoolId"_s), u"s1"_s);
    EXPECT_EQ(presence.value(u"schoolIds"_s).toStringList(), QStringList{u"s1"_s});
    EXPECT_EQ(shownText(page, u"chatThreadEmpty"_s), u"ابدأ المراسلة من هنا"_s);
    EXPECT_TRUE(page->messages().isEmpty());
    EXPECT_FALSE(isRead(u"other_thread"_s)) << "another thread is left alone";
}

// Walks one page through its whole life in order; each step starts from the state that the step
// before has confirmed in the backend.
TEST_F(ChatScreensTest, PresenceFollowsTheTickTheBackgroundTheReturnAndTheClose)
{
    // Set before the page is opened, and short enough that a tick falls within the time waitUntil
    // is prepared to wait.
    ExamCommitteeChatThreadPage::setPresencePeriod(std::chrono::milliseconds(300));
    signInTeacher();
    ExamCommitteeChatThreadPage *page = openThread(u"teacher"_s);
    ASSERT_TRUE(presenceIs(teacherUid, true));

    // A tick writes it again.
    const QVariant first = presenceOf(teacherUid).value(u"updatedAt"_s);
    // A tick leaves isActive and the thread id as they were, so a changed updatedAt is the only
    // sign of a second write.
    EXPECT_TRUE(waitUntil([&] { return presenceOf(teacherUid).value(u"updatedAt"_s) != first; }));

    // The signal is emitted by hand, which plays the move to the background without touching the
    // real window.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    ASSERT_TRUE(presenceIs(teacherUid, false));
    // This is the page's own view of its presence; the line before checked the stored one. The two
    // have to agree.
    EXPECT_FALSE(page->isPresenceActive());

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(presenceIs(teacherUid, true));
    EXPECT_TRUE(page->isPresenceActive());

    // After the pop only the stored document is examined, and the page pointer is not used again.
    window->pop();
    EXPECT_TRUE(presenceIs(teacherUid, false));
}

// --- Bubbles

struct BubbleSideCase
{
    // Also becomes the suffix of the test name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    bool committeeViews;
};

// GoogleTest finds this overload by argument type and prints the case name on failure instead of
// the raw bytes of the struct.
void PrintTo(const BubbleSideCase &c, std::ostream *os) { *os << c.name; }

class ChatBubbleSides : public ChatScreensTest, public ::testing::WithParamInterface<BubbleSideCase> {};

// Runs once for each viewer over the same two messages, so a bubble that is own in one run is the
// other side's in the next. That rules out sides fixed by the sender's role.
TEST_P(ChatBubbleSides, OwnMessagesStandLeftAndTheOtherSidesRight)
{
    const bool committee = GetParam().committeeViews;
    committee ? signInCommittee() : signInTeacher();
    seedChat(u"from_committee"_s, false, u"من اللجنة"_s, u"2026-03-01T10:00:00.000Z"_s);
    seedChat(u"from_teacher"_s, true, u"من المدرس"_s, u"2026-03-01T10:01:00.000Z"_s);
    ExamCommitteeChatThreadPage *page = openThread(committee ? u"examCommittee"_s : u"teacher"_s);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 2; }));
    EXPECT_EQ(listedIds(page), (QStringList{u"from_committee"_s, u"from_teacher"_s}));
    QWidget *list = page->findChild<QWidget *>(u"chatThreadList"_s);
    const QString own = committee ? u"from_committee"_s : u"from_teacher"_s;
    const QString other = committee ? u"from_teacher"_s : u"from_committee"_s;
    // Once laid out: the own bubble within the left half, the other side's within the right half.
    const auto placed = [&] {
        const QRect mine = bubbleRect(page, own), theirs = bubbleRect(page, other);
        const int middle = list->width() / 2;
        // In a list 800 wide, the own bubble must start before 40 and end before 500, and the
        // other must end after 760 and start after 300. The slack of 100 lets a bubble reach a
        // little past the middle. The width test above 400 keeps a list that has not been laid out
        // from passing.
        return mine.isValid() && theirs.isValid() && list->width() > 400 && mine.left() < 40
               && mine.right() < middle + 100 && theirs.right() > list->width() - 40 && theirs.left() > middle - 100;
    };
    EXPECT_TRUE(waitUntil(placed)) << "own " << bubbleRect(page, own).left() << ".." << bubbleRect(page, own).right()
                                   << ", other " << bubbleRect(page, other).left() << ".."
                                   << bubbleRect(page, other).right() << " in " << list->width();
    EXPECT_TRUE(page->findChild<QWidget *>(u"chatMessage_"_s + own)->property("ownMessage").toBool());
    EXPECT_FALSE(page->findChild<QWidget *>(u"chatMessage_"_s + other)->property("ownMessage").toBool());
    // The title names the other party: the committee sees the teacher's name and the teacher sees
    // the committee's.
    EXPECT_EQ(page->findChild<QLabel *>(u"chatThreadTitle"_s)->text(),
              committee ? u"أحمد"_s : u"لجنة الامتحانات"_s);
    EXPECT_EQ(page->findChild<QLabel *>(u"chatThreadSchool"_s)->text(), u"مدرسة النور"_s);
}

INSTANTIATE_TEST_SUITE_P(Viewers, ChatBubbleSides,
                         ::testing::Values(BubbleSideCase{"Committee", true}, BubbleSideCase{"Teacher", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- System messages

TEST_F(ChatScreensTest, SystemMessagesJoinTheThreadByCommitteeAndSchool)
{
    signInTeacher();
    // Addresses every document to the teacher and fills in monthlyPlanRequest unless a type is
    // given, so the cases below spell out just the fields that decide whether they join.
    const auto system = [&](const QString &id, QJsonObject fields) {
        fields.insert(u"recipientUid"_s, teacherUid);
        if (!fields.contains(u"type"_s))
            fields.insert(u"type"_s, u"monthlyPlanRequest"_s);
        seedMessage(id, fields);
    };
    system(u"ours"_s, {{"committeeUid", committeeUid}, {"schoolId", "s1"}, {"title", "طلب خطة شهرية"},
                        {"message", "يرجى إرسال الخطة"}, {"createdAt", "2026-03-01T08:00:00.000Z"}});
    system(u"other_committee"_s, {{"committeeUid", "c2"}, {"schoolId", "s1"}, {"title", "طلب خطة شهرية"}});
    // Names neither a committee nor a school, and is let in: a missing field does not shut a
    // message out.
    system(u"no_committee_no_school"_s, {{"title", "طلب عام"}, {"createdAt", "2026-03-01T09:00:00.000Z"}});
    // Has no schoolId, so the list decides. It contains s1, and the message joins; the next one
    // lists only s2 and stays out.
    system(u"listed_school"_s, {{"committeeUid", committeeUid}, {"schoolIds", QJsonArray{"s2", "s1"}},
                                 {"createdAt", "2026-03-01T09:30:00.000Z"}});
    system(u"other_listed_school"_s, {{"committeeUid", committeeUid}, {"schoolIds", QJsonArray{"s2"}}});
    // Here the two fields disagree: schoolId says s2 while schoolIds lists s1. The message stays
    // out, so a schoolId that is present outweighs the list.
    system(u"other_school"_s, {{"committeeUid", committeeUid}, {"schoolId", "s2"}, {"schoolIds", QJsonArray{"s1"}}});
    // Carries no title and no message, which makes it the case for the fallback title checked at
    // the end.
    system(u"grant"_s, {{"type", "dailyPlanAccess"}, {"committeeUid", committeeUid}, {"schoolId", "s1"},
                         {"enabled", true}, {"isRead", true}, {"createdAt", "2026-03-01T10:00:00.000Z"}});
    // A chat message of another thread addressed to the teacher is no system message.
    seedMessage(u"other_chat"_s, {{"type", "committeeChat"}, {"threadId", "committee_chat_other"},
                                  {"recipientUid", teacherUid}, {"committeeUid", committeeUid}, {"schoolId", "s1"}});

    ExamCommitteeChatThreadPage *page = openThread(u"teacher"_s);
    // Eight documents are seeded and four belong: one is dropped for its committee, two for their
    // school and one for being another thread's chat.
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 4; }));
    // The order follows createdAt, from 08:00 through 09:00 and 09:30 to 10:00.
    EXPECT_EQ(listedIds(page),
              (QStringList{u"ours"_s, u"no_committee_no_school"_s, u"listed_school"_s, u"grant"_s}));
    auto *ours = page->findChild<QWidget *>(u"chatSystemMessage_ours"_s);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->findChild<QLabel *>(u"chatSystemTitle"_s)->text(), u"طلب خطة شهرية"_s);
    EXPECT_EQ(ours->findChild<QLabel *>(u"chatSystemText"_s)->text(), u"يرجى إرسال الخطة"_s);
    auto *grant = page->findChild<QWidget *>(u"chatSystemMessage_grant"_s);
    ASSERT_NE(grant, nullptr);
    EXPECT_EQ(grant->findChild<QLabel *>(u"chatSystemTitle"_s)->text(), u"إشعار اللجنة"_s);
    // Without a message no text label is created at all, as opposed to one left empty.
    EXPECT_EQ(grant->findChild<QLabel *>(u"chatSystemText"_s), nullptr);
}

// --- Read marks

struct ReadMarkCase
{
    const char *name;
    bool committeeViews;
    // This flag and the two after it give the stored read state expected once the page has been
    // opened; all three messages start unread.
    bool chatToTeacherRead;
    bool chatToCommitteeRead;
    bool systemRead;
};

void PrintTo(const ReadMarkCase &c, std::ostream *os) { *os << c.name; }

class ChatReadMarks : public ChatScreensTest, public ::testing::WithParamInterface<ReadMarkCase> {};

TEST_P(ChatReadMarks, MarkWhatIsAddressedToTheViewer)
{
    const ReadMarkCase &c = GetParam();
    c.committeeViews ? signInCommittee() : signInTeacher();
    seedChat(u"to_teacher"_s, false, u"للمدرس"_s, u"2026-03-01T10:00:00.000Z"_s);
    seedChat(u"to_committee"_s, true, u"للجنة"_s, u"2026-03-01T10:01:00.000Z"_s);
    // A system message addressed to the teacher. The committee sees it in the thread too, but must
    // not mark it read on the teacher's behalf.
    seedMessage(u"request"_s, {{"type", "monthlyPlanRequest"}, {"recipientUid", teacherUid},
                               {"committeeUid", committeeUid}, {"schoolId", "s1"}, {"isRead", false},
                               {"createdAt", "2026-03-01T09:00:00.000Z"}});
    ExamCommitteeChatThreadPage *page = openThread(c.committeeViews ? u"examCommittee"_s : u"teacher"_s);
    const QString marked = c.committeeViews ? u"to_committee"_s : u"to_teacher"_s;
    // Waiting for the mark that is due comes first; checking at once for messages left unread
    // would pass before the page had done anything.
    ASSERT_TRUE(waitUntil([&] { return isRead(marked); }));
    if (!c.committeeViews)
        ASSERT_TRUE(waitUntil([&] { return isRead(u"request"_s); }));
    // Each side's marks are done once the awaited ones are: what is left stays unread.
    EXPECT_EQ(isRead(u"to_teacher"_s), c.chatToTeacherRead);
    EXPECT_EQ(isRead(u"to_committee"_s), c.chatToCommitteeRead);
    EXPECT_EQ(isRead(u"request"_s), c.systemRead);
    // Both viewers list all three messages, so the differing marks come from the recipient and not
    // from what is shown.
    EXPECT_TRUE(waitUntil([&] { return page->messages().size() == 3; }));
}

// The Teacher row reads: not the committee's view, the chat to the teacher read, the chat to the
// committee unread, the request read.
INSTANTIATE_TEST_SUITE_P(Viewers, ChatReadMarks,
                         ::testing::Values(ReadMarkCase{"Committee", true, false, true, false},
                                           ReadMarkCase{"Teacher", false, true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatScreensTest, AMessageArrivingWhileOpenIsShownAtTheEndAndMarkedRead)
{
    signInTeacher();
    // Numbers are padded to two digits, so i = 3 gives old_03 at 08:03 and the times sort in the
    // order of seeding. Senders alternate, and all are already read, which leaves the later
    // message as the only one to mark.
    for (int i = 0; i < 14; ++i)
        seedChat(u"old_%1"_s.arg(i, 2, 10, QChar(u'0')), i % 2 == 0, u"رسالة قديمة رقم %1 بنص يملأ السطر"_s.arg(i),
                 u"2026-03-01T08:%1:00.000Z"_s.arg(i, 2, 10, QChar(u'0')), true);
    ExamCommitteeChatThreadPage *page = openThread(u"teacher"_s);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 14; }));
    QScrollBar *bar = page->findChild<QScrollArea *>(u"chatThreadScroll"_s)->verticalScrollBar();
    // The maximum must be above zero, or a list too short to scroll would count as standing at its
    // end with both values at 0.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    // Written while the page is open and without asking it to reload, so the page has to notice
    // the new document itself.
    seedChat(u"fresh"_s, false, u"رسالة جديدة"_s, u"2026-03-01T09:00:00.000Z"_s);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 15; }));
    EXPECT_EQ(listedIds(page).last(), u"fresh"_s);
    EXPECT_TRUE(waitUntil([&] { return isRead(u"fresh"_s); }));
    // The scroll range grows only after the new bubble is laid out, so the bubble and the position
    // at the end are awaited together.
    EXPECT_TRUE(waitUntil([&] {
        const QRect fresh = bubbleRect(page, u"fresh"_s);
        return fresh.isValid() && bar->value() == bar->maximum();
    }));
}

// --- Times

TEST_F(ChatScreensTest, TimesShowTheLocalClockAndAnUndatedMessageComesFirstWithoutOne)
{
    FixedTimeZone zone; // three hours ahead of UTC
    signInCommittee();
    seedChat(u"dated"_s, true, u"مؤرخة"_s, u"2026-03-01T10:05:00.000Z"_s);
    seedChat(u"late"_s, true, u"متأخرة"_s, u"2026-03-01T22:30:00.000Z"_s);
    seedChat(u"undated"_s, true, u"بلا تاريخ"_s, QString());
    ExamCommitteeChatThreadPage *page = openThread(u"examCommittee"_s);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 3; }));
    EXPECT_EQ(listedIds(page), (QStringList{u"undated"_s, u"dated"_s, u"late"_s}));
    // A missing label gives a dash, which keeps it apart from a label with empty text. The undated
    // message is expected to have the label, but empty.
    const auto timeOf = [&](const QString &id) {
        auto *row = page->findChild<QWidget *>(u"chatMessage_"_s + id);
        auto *label = row ? row->findChild<QLabel *>(u"chatBubbleTime"_s) : nullptr;
        return label ? label->text() : u"-"_s;
    };
    // 10:05 UTC plus three hours is 13:05. The late message runs over midnight: 22:30 plus three
    // hours shows as 01:30.
    EXPECT_EQ(timeOf(u"dated"_s), u"13:05"_s);
    EXPECT_EQ(timeOf(u"late"_s), u"01:30"_s);
    EXPECT_EQ(timeOf(u"undated"_s), QString());
}

// --- Sending

TEST_F(ChatScreensTest, SendingStoresTheTrimmedTextAndABlankInputSendsNothing)
{
    signInTeacher();
    ExamCommitteeChatThreadPage *page = openThread(u"teacher"_s);
    auto *input = find<QPlainTextEdit>(page, u"chatThreadInput"_s);
    auto *send = find<QPushButton>(page, u"chatThreadSend"_s);
    input->setPlainText(u"  \n  "_s);
    tap(send);
    // A blank input is turned down within the tap itself, so no send is under way, and the typed
    // blanks stay in the field.
    EXPECT_FALSE(page->isSending());
    EXPECT_EQ(input->toPlainText(), u"  \n  "_s);

    input->setPlainText(u"  السلام عليكم  "_s);
    tap(send);
    // The sending state is set during the tap, before any reply can arrive, so it can be checked
    // without waiting.
    EXPECT_TRUE(page->isSending());
    ASSERT_TRUE(waitUntil([&] { return !page->isSending(); }));
    // The input is emptied once the send has succeeded; the failed send in the next test leaves
    // its text in place.
    EXPECT_EQ(input->toPlainText(), QString());
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 1; }));
    const QVariantMap sent = page->messages().first();
    EXPECT_EQ(sent.value(u"message"_s), u"السلام عليكم"_s);
    EXPECT_EQ(sent.value(u"senderRole"_s), u"teacher"_s);
    EXPECT_EQ(sent.value(u"senderName"_s), u"أحمد"_s);
    EXPECT_EQ(sent.value(u"recipientUid"_s), committeeUid);
    EXPECT_EQ(sent.value(u"threadId"_s), threadId);
    // Counts the whole collection, so it also shows that the blank tap stored nothing and that the
    // message was not written twice.
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_messages'"), 1);
}

TEST_F(ChatScreensTest, AFailedSendKeepsTheTextAndSaysWhy)
{
    signInCommittee();
    ExamCommitteeChatThreadPage *page = openThread(u"examCommittee"_s);
    auto *input = find<QPlainTextEdit>(page, u"chatThreadInput"_s);
    input->setPlainText(u"رسالة لن تصل"_s);
    ASSERT_TRUE(presenceIs(committeeUid, true)); // the opening presence write is done
    // Only one POST to this call is made to fail. It is armed after the presence wait so that the
    // opening write cannot use it up in place of the send.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_committee_write"_s, 1, 500, "POST");
    tap(find<QPushButton>(page, u"chatThreadSend"_s));
    // Only the fixed beginning is compared, as the reason for the failure follows it.
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page).startsWith(u"تعذر إرسال الرسالة: "_s); }));
    EXPECT_FALSE(page->isSending());
    EXPECT_EQ(input->toPlainText(), u"رسالة لن تصل"_s);
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_messages'"), 0);
}

// --- Inboxes

TEST_F(ChatScreensTest, TheCommitteeInboxListsATeacherOfTwoSchoolsUnderEach)
{
    // The names run against the ids: s1 is مدرسة ب and s2 is مدرسة أ. Sorting by name therefore
    // puts s2 first, which an order by id would not.
    seedAccount(u"inbox.committee"_s, kChatScreensPassword,
                {{"role", "examCommittee"}, {"fullName", "لجنة المدارس"}, {"schoolIds", QJsonArray{"s1", "s2"}},
                 {"schoolNames", QJsonArray{"مدرسة ب", "مدرسة أ"}}});
    seedUser(u"t_both"_s, {{"role", "teacher"}, {"fullName", "مدرس ج"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
    // Has name in place of fullName, and the row is expected to show it all the same.
    seedUser(u"t_one"_s, {{"role", "teacher"}, {"name", "مدرس أ"}, {"schoolId", "s1"}});
    seedUser(u"t_elsewhere"_s, {{"role", "teacher"}, {"fullName", "مدرس بعيد"}, {"schoolId", "s9"}});
    switchTo(u"inbox.committee"_s);
    const QVariantMap profile = stored(u"users"_s, currentUid());
    auto *inbox = new CommitteeTeacherInboxPage(profile);
    window->push(inbox);
    ASSERT_TRUE(waitUntil([&] { return inbox->isLoaded(); }));
    // Each row is flattened to school/teacher. Four rows come from three teachers in scope,
    // because t_both appears once under each school; rows are ordered by school name, then by
    // teacher name.
    QStringList rows;
    for (const QVariantMap &row : inbox->rows())
        rows << row.value(u"schoolName"_s).toString() + u'/' + row.value(u"teacherName"_s).toString();
    // The fixture's own teacher teaches at s1 too.
    EXPECT_EQ(rows, (QStringList{u"مدرسة أ/مدرس ج"_s, u"مدرسة ب/أحمد"_s, u"مدرسة ب/مدرس أ"_s, u"مدرسة ب/مدرس ج"_s}));
    EXPECT_EQ(find<QLabel>(inbox, u"committeeInboxSchool_s2"_s)->text(), u"مدرسة أ"_s);
    auto *ground = inbox->findChild<ExamCommitteeAnimatedBackground *>();
    ASSERT_NE(ground, nullptr);
    EXPECT_DOUBLE_EQ(ground->watermarkOpacity(), 0.045);
    EXPECT_EQ(find<QLabel>(inbox, u"committeeInboxSchool_s1"_s)->text(), u"مدرسة ب"_s);

    auto *row = find<ProCard>(inbox, u"committeeInboxRow_s2_t_both"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subtitle(), u"فتح المحادثة"_s);
    // The inbox was pushed directly, without openThread, so the end of the animation has to be
    // awaited here before the tap.
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    tap(row->findChild<DovraneWatermarkCard *>());
    ExamCommitteeChatThreadPage *thread = nullptr;
    // The assignment inside the condition is intended: the cast gives null while another page is
    // on top, and the pointer is kept once the thread page arrives.
    ASSERT_TRUE(waitUntil([&] { return (thread = qobject_cast<ExamCommitteeChatThreadPage *>(window->top())); }));
    EXPECT_EQ(thread->thread().teacherUid, u"t_both"_s);
    // The teacher belongs to s1 as well, so this shows that the thread takes its school from the
    // tapped row.
    EXPECT_EQ(thread->thread().schoolId, u"s2"_s);
    EXPECT_EQ(thread->thread().schoolName, u"مدرسة أ"_s);
    EXPECT_EQ(thread->thread().committeeUid, currentUid());
    EXPECT_EQ(thread->thread().committeeName, u"لجنة المدارس"_s);
    EXPECT_EQ(thread->thread().viewerRole, u"examCommittee"_s);
    EXPECT_EQ(thread->thread().viewerName, u"لجنة المدارس"_s);
}

TEST_F(ChatScreensTest, TheTeacherInboxListsEachCommitteeOfASchool)
{
    seedAccount(u"inbox.teacher"_s, kChatScreensPassword,
                {{"role", "teacher"}, {"fullName", "مدرس المدرستين"}, {"schoolIds", QJsonArray{"s1", "s2"}},
                 {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}, {"schoolName", "مدرسة النور"}},
                                            QJsonObject{{"schoolId", "s2"}, {"schoolName", "مدرسة الأمل"}}}}});
    seedUser(u"c_named"_s, {{"role", "examCommittee"}, {"uid", "c_named"}, {"fullName", "لجنة أ"},
                            {"schoolIds", QJsonArray{"s1"}}});
    // Has neither a uid field nor a name. Its row must fall back to the document id c_nameless and
    // to a general committee name.
    seedUser(u"c_nameless"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}}});
    // The only committee of s2. With teacherPortalEnabled false it is left out, so no row for s2
    // appears.
    seedUser(u"c_hidden"_s, {{"role", "examCommittee"}, {"fullName", "لجنة متوقفة"}, {"teacherPortalEnabled", false},
                             {"schoolIds", QJsonArray{"s2"}}});
    switchTo(u"inbox.teacher"_s);
    auto *inbox = new TeacherCommitteeInboxPage(stored(u"users"_s, currentUid()));
    window->push(inbox);
    ASSERT_TRUE(waitUntil([&] { return inbox->isLoaded(); }));
    // The fixture's committee serves s1 as well; the committee closed to teachers gives s2 nothing.
    ASSERT_EQ(inbox->rows().size(), 3);
    // Looked up by content and not by position, so the order of committees within one school is
    // left open.
    QStringList committees;
    for (const QVariantMap &row : inbox->rows()) {
        EXPECT_EQ(row.value(u"schoolName"_s), u"مدرسة النور"_s);
        committees << row.value(u"committeeUid"_s).toString() + u'/' + row.value(u"committeeName"_s).toString();
    }
    EXPECT_TRUE(committees.contains(committeeUid + u"/لجنة الامتحانات"_s)) << committees.join(u", "_s).toStdString();
    EXPECT_TRUE(committees.contains(u"c_named/لجنة أ"_s)) << committees.join(u", "_s).toStdString();
    EXPECT_TRUE(committees.contains(u"c_nameless/اللجنة الامتحانية"_s)) << committees.join(u", "_s).toStdString();

    auto *row = find<ProCard>(inbox, u"teacherInboxRow_s1_c_named"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), u"مدرسة النور"_s);
    EXPECT_EQ(row->subtitle(), u"اللجنة: لجنة أ"_s);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    tap(row->findChild<DovraneWatermarkCard *>());
    ExamCommitteeChatThreadPage *thread = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (thread = qobject_cast<ExamCommitteeChatThreadPage *>(window->top())); }));
    EXPECT_EQ(thread->thread().teacherUid, currentUid());
    EXPECT_EQ(thread->thread().teacherName, u"مدرس المدرستين"_s);
    EXPECT_EQ(thread->thread().committeeUid, u"c_named"_s);
    EXPECT_EQ(thread->thread().schoolId, u"s1"_s);
    EXPECT_EQ(thread->thread().viewerRole, u"teacher"_s);
    EXPECT_EQ(thread->thread().viewerName, u"مدرس المدرستين"_s);
}

TEST_F(ChatScreensTest, EmptyInboxesSaySo)
{
    // Has no schoolIds, so its scope is empty and even the fixture's teacher at s1 is not listed.
    seedAccount(u"lonely.committee"_s, kChatScreensPassword, {{"role", "examCommittee"}, {"fullName", "لجنة"}});
    switchTo(u"lonely.committee"_s);
    auto *committeeInbox = new CommitteeTeacherInboxPage(stored(u"users"_s, currentUid()));
    window->push(committeeInbox);
    EXPECT_TRUE(waitUntil(
        [&] { return shownText(committeeInbox, u"committeeInboxMessage"_s) == u"لا يوجد مدرسون ضمن نطاق اللجنة"_s; }));
    EXPECT_TRUE(find<QWidget>(committeeInbox, u"committeeInboxLoading"_s)->isHidden());

    // The thread's teacher: its school is served by no committee open to teachers.
    seedUser(committeeUid, {{"role", "examCommittee"}, {"uid", committeeUid}, {"isActive", false},
                            {"schoolIds", QJsonArray{"s1"}}});
    // The committee written just above still lists s1, so isActive being false is what keeps it
    // out of the teacher's inbox.
    signInTeacher();
    auto *teacherInbox = new TeacherCommitteeInboxPage(stored(u"users"_s, teacherUid));
    window->push(teacherInbox);
    EXPECT_TRUE(waitUntil([&] {
        return shownText(teacherInbox, u"teacherInboxMessage"_s) == u"لا توجد لجنة امتحانية مرتبطة بمدارسك حالياً"_s;
    }));
}

TEST_F(ChatScreensTest, AFailedInboxLoadKeepsTheProgressIndicator)
{
    signInTeacher();
    CapturedLog log;
    // Armed after the sign-in, so that its reads are not hit, and for 50 requests, so that a
    // repeated read does not succeed after the first failure.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "GET");
    auto *inbox = new TeacherCommitteeInboxPage(QVariantMap{{u"fullName"_s, u"أحمد"_s}});
    window->push(inbox);
    // The log line is the sign that the load has failed. Without this wait the checks below would
    // pass while the load was still running, since the indicator is visible then too.
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"TeacherCommitteeInboxPage:"_s); }));
    EXPECT_FALSE(find<QWidget>(inbox, u"teacherInboxLoading"_s)->isHidden());
    // A failed load must not look like an empty inbox, so the message stays hidden.
    EXPECT_TRUE(find<QWidget>(inbox, u"teacherInboxMessage"_s)->isHidden());
}

TEST_F(ChatScreensTest, TheTeachersHubOpensTheTeachersInbox)
{
    signInTeacher();
    QWidget *hub = TeacherHomeLinks::committeeHubPage({{u"fullName"_s, u"أحمد"_s}});
    window->push(hub);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    auto *tile = find<QWidget>(hub, u"teacherCommitteeHubMessages"_s);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(shownText(tile, u"teacherCommitteeHubMessagesTitle"_s), u"مراسلات اللجنة"_s);
    tap(tile);
    TeacherCommitteeInboxPage *inbox = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (inbox = qobject_cast<TeacherCommitteeInboxPage *>(window->top())); }));
    // The hub hands its profile on: the name given to committeeHubPage arrives in the inbox it
    // opens.
    EXPECT_EQ(inbox->teacherName(), u"أحمد"_s);
}

} // namespace
