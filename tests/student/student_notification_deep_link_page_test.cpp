// The notice a student opens from a push, against the stand-in, signed in as the student: which copy
// of the event it shows, the read mark it writes, its texts and its failures.
#include "fixed_time_zone.h"
#include "student_notice_screen_fixture.h"

#include "services/firestore/timestamp.h"
#include "student/pages/student_notification_deep_link_page.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class StudentNotificationDeepLinkTest : public StudentNoticeScreenTest
{
protected:
    // Returns once the transition and the page's loading are both over, so a test sees the final
    // state and any read mark has had its turn.
    StudentNotificationDeepLinkPage *openNotice(QVariantMap profile, const QString &eventId)
    {
        auto *page = showPage(new StudentNotificationDeepLinkPage(std::move(profile), eventId));
        // ASSERT macros need a function that returns void, so a timeout is recorded as a failure
        // here and the page is still returned.
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }

    // Reads the id from a property of the details widget, which tells copies with equal texts
    // apart. An empty result means that no details are shown, as on the error view.
    static QString shownNoticeId(const QWidget *page)
    {
        const QWidget *details = findShown(page, u"studentNotificationDeepLinkDetails"_s);
        return details ? details->property("noticeId").toString() : QString();
    }
};

TEST_F(StudentNotificationDeepLinkTest, ShowsThisStudentsCopyOfASharedEventAndMarksItRead)
{
    // The date is shown in local time: 09:30 UTC must appear as 12:30, so the zone has to be fixed
    // or the text would depend on the machine.
    FixedTimeZone zone;
    const QVariantMap profile = signInStu1(u"dl_shared"_s);
    // Both copies carry the same event id, so the event alone cannot decide which one the page
    // shows.
    StandIn::seedDocument(u"notifications"_s, u"n-other"_s,
                          {{u"studentId"_s, u"stu2"_s}, {u"eventId"_s, u"ev1"_s}, {u"title"_s, u"لغيري"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-mine"_s,
                          {{u"studentId"_s, u"stu1"_s},
                           {u"eventId"_s, u"ev1"_s},
                           {u"title"_s, u"لي"_s},
                           {u"subjectName"_s, u" العلوم "_s},
                           {u"createdAt"_s, u"2026-11-20T09:30:00Z"_s}});

    auto *page = openNotice(profile, u"ev1"_s);
    EXPECT_EQ(shownNoticeId(page), u"n-mine"_s);
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkNoticeTitle"_s), u"لي"_s);
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkSubject"_s), u"المادة: العلوم"_s);
    // The notice has no message, so the page shows a substitute text in its place.
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkMessage"_s), u"لا يوجد نص للإشعار."_s);
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkDate"_s), u"2026/11/20 - 12:30 م"_s);
    // The payments button depends on the notice's type, and this notice has none.
    EXPECT_EQ(findShown(page, u"studentNotificationDeepLinkPayments"_s), nullptr);

    const QVariantMap mine = stored(u"notifications"_s, u"n-mine"_s);
    EXPECT_EQ(mine.value(u"isRead"_s), QVariant(true));
    // The time of reading changes with each run, so it is only checked to be a valid timestamp.
    EXPECT_TRUE(Timestamp::parse(mine.value(u"readAt"_s).toString()).has_value());
    // The mark goes to the shown copy alone; the other student's notice stays unread.
    EXPECT_FALSE(stored(u"notifications"_s, u"n-other"_s).contains(u"isRead"_s));
    saveScreenshot(window.get(), u"student_notification_deep_link"_s);
}

TEST_F(StudentNotificationDeepLinkTest, WithoutAStudentIdPicksTheCopyOfItsUser)
{
    QVariantMap profile = signInStu1(u"dl_uid"_s);
    const QString uid = profile.value(u"uid"_s).toString();
    // Only the local profile loses the id. The sign-in still belongs to stu1, so both notices
    // below can be read and the page itself has to choose by the user's uid.
    profile.remove(u"studentId"_s);
    // Readable (it names the student's record) but not this profile's: it has no student id.
    StandIn::seedDocument(u"notifications"_s, u"n-record"_s, {{u"studentId"_s, u"stu1"_s}, {u"eventId"_s, u"ev2"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-user"_s,
                          {{u"studentId"_s, u""_s}, {u"userUid"_s, uid}, {u"eventId"_s, u"ev2"_s}});

    auto *page = openNotice(profile, u"ev2"_s);
    EXPECT_EQ(shownNoticeId(page), u"n-user"_s);
    EXPECT_FALSE(stored(u"notifications"_s, u"n-record"_s).contains(u"isRead"_s));
}

TEST_F(StudentNotificationDeepLinkTest, AnAlreadyReadNoticeIsShownWithoutAWrite)
{
    const QVariantMap profile = signInStu1(u"dl_read"_s);
    // The old reading time serves as a marker: a second read mark would replace it with the
    // current time.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"eventId"_s, u"ev3"_s}, {u"message"_s, u"تمت القراءة"_s},
                           {u"isRead"_s, true}, {u"readAt"_s, u"2026-01-01T00:00:00Z"_s}});
    auto *page = openNotice(profile, u"ev3"_s);
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkMessage"_s), u"تمت القراءة"_s);
    EXPECT_EQ(stored(u"notifications"_s, u"n1"_s).value(u"readAt"_s).toString(), u"2026-01-01T00:00:00Z"_s);
}

TEST_F(StudentNotificationDeepLinkTest, AFailedReadMarkStillShowsTheNotice)
{
    const QVariantMap profile = signInStu1(u"dl_markfail"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"eventId"_s, u"ev4"_s}});
    // Only the write is failed; the reads before it use GET and succeed.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    auto *page = openNotice(profile, u"ev4"_s);
    EXPECT_EQ(shownNoticeId(page), u"n1"_s);
    // Just one write fails, so a second attempt would have gone through and left the mark in the
    // store.
    EXPECT_FALSE(stored(u"notifications"_s, u"n1"_s).contains(u"isRead"_s));
}

TEST_F(StudentNotificationDeepLinkTest, SaysSoWhenTheStudentHasNoNoticeOfTheEvent)
{
    const QVariantMap profile = signInStu1(u"dl_none"_s);
    // The event exists, but only for another student, and must be reported as not found instead of
    // being shown.
    StandIn::seedDocument(u"notifications"_s, u"n-other"_s, {{u"studentId"_s, u"stu2"_s}, {u"eventId"_s, u"ev5"_s}});
    auto *page = openNotice(profile, u"ev5"_s);
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkError"_s), u"تعذر العثور على هذا الإشعار."_s);
    EXPECT_EQ(findShown(page, u"studentNotificationDeepLinkDetails"_s), nullptr);
}

TEST_F(StudentNotificationDeepLinkTest, AFailedReadSaysSoWithTheError)
{
    const QVariantMap profile = signInStu1(u"dl_fail"_s);
    // The student does have a notice of this event, so the error can only come from the failed
    // reads and not from a missing notice.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"eventId"_s, u"ev6"_s}});
    // The filtered read and the whole-collection read after it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    auto *page = openNotice(profile, u"ev6"_s);
    const QString error = shownText(page, u"studentNotificationDeepLinkError"_s);
    EXPECT_TRUE(error.startsWith(u"تعذر فتح الإشعار: "_s)) << error.toStdString();
    // A text longer than the prefix shows that a reason follows it, without tying the test to its
    // wording.
    EXPECT_GT(error.size(), QString(u"تعذر فتح الإشعار: "_s).size());
    EXPECT_FALSE(stored(u"notifications"_s, u"n1"_s).contains(u"isRead"_s));
}

TEST_F(StudentNotificationDeepLinkTest, APaymentReminderOpensThePaymentsOverThePage)
{
    const QVariantMap profile = signInStu1(u"dl_pay"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"eventId"_s, u"ev7"_s}, {u"type"_s, u"dovranePaymentReminder"_s}});
    auto *page = openNotice(profile, u"ev7"_s);
    auto *payments = findShown<QPushButton>(page, u"studentNotificationDeepLinkPayments"_s);
    ASSERT_NE(payments, nullptr);
    EXPECT_EQ(payments->text(), u"عرض المدفوعات"_s);
    // The helper returns nullptr when the click opens no page, which the next check catches before
    // the page is used.
    QWidget *opened = pageOpenedBy([&] { payments->click(); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), u"studentPaymentsPage"_s);
    EXPECT_EQ(opened->property("profile").toMap(), profile);
    // Indexes count from the bottom, so depth - 2 is the page right under the top one: with three
    // pages it is index 1. The notice must still be there to go back to.
    EXPECT_EQ(window->pageAt(window->depth() - 2), page);
}

// Who the page names as the sender.
struct DeepLinkSenderCase
{
    const char *name;
    // Holds only what decides the sender; the test adds the student and event ids that the page
    // needs to find the notice.
    QJsonObject fields;
    QString shown;
};

// GoogleTest finds this function through the type's namespace and prints the case name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const DeepLinkSenderCase &c, std::ostream *os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class StudentNotificationDeepLinkSender : public StudentNotificationDeepLinkTest,
                                          public ::testing::WithParamInterface<DeepLinkSenderCase>
{
};

TEST_P(StudentNotificationDeepLinkSender, NamesTheSenderOrItsRole)
{
    const QVariantMap profile = signInStu1(u"dl_sender"_s);
    // The parameter is shared and const, so the ids are inserted into a copy.
    QJsonObject notice = GetParam().fields;
    notice.insert(u"studentId"_s, u"stu1"_s);
    notice.insert(u"eventId"_s, u"ev8"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, notice);
    auto *page = openNotice(profile, u"ev8"_s);
    EXPECT_EQ(shownText(page, u"studentNotificationDeepLinkSender"_s), u"المرسل: "_s + GetParam().shown);
}

// Without a name, the role must be exactly "teacher" to give the teacher's word; a padded or
// missing role gives the administration's. A blank name is not the same as a missing one: it gives
// the administration's word even from a teacher. A real name is trimmed and wins over the role.
INSTANTIATE_TEST_SUITE_P(
    Senders, StudentNotificationDeepLinkSender,
    ::testing::Values(DeepLinkSenderCase{"absentFromATeacher", {{"senderRole", "teacher"}}, u"المدرس"_s},
                      DeepLinkSenderCase{"absentFromAManager", {{"senderRole", "manager"}}, u"الإدارة"_s},
                      DeepLinkSenderCase{"absentFromAPaddedTeacherRole", {{"senderRole", " teacher"}}, u"الإدارة"_s},
                      DeepLinkSenderCase{"absentWithoutRole", {}, u"الإدارة"_s},
                      DeepLinkSenderCase{"blankFromATeacher", {{"senderRole", "teacher"}, {"sentByName", "  "}}, u"الإدارة"_s},
                      DeepLinkSenderCase{"named", {{"senderRole", "teacher"}, {"sentByName", " أ. علي "}}, u"أ. علي"_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
