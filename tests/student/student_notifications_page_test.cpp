// The student's live list of notices against the stand-in, signed in as the student: whose notices
// it lists and in what order, the cards' texts and looks, what a tap writes and opens, and how the
// open list follows later changes.
#include "fixed_time_zone.h"
#include "student_notice_screen_fixture.h"

#include "services/firestore/timestamp.h"
#include "student/pages/student_notice_rules.h"
#include "student/pages/student_notifications_connected_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "widgets/dovrane_watermark_card.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// --- Rules without a screen

struct NoticeTimeCase
{
    // The generator lambda returns this as the case's part of the test name, so it must be unique
    // within the suite and hold nothing but letters, digits and underscores.
    const char *name;
    // A QVariant, so one table can hold each form a time may arrive in: text, QDateTime,
    // Timestamp, number or nothing.
    QVariant value;
    // A null QString marks a value with no readable time. QString's comparison treats null and
    // empty as equal, so the formatter may return either.
    QString shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const NoticeTimeCase &c, std::ostream *os) { *os << c.name; }

class NoticeTimeText : public ::testing::TestWithParam<NoticeTimeCase>
{
};

// The local zone is UTC+3 in these cases.
TEST_P(NoticeTimeText, IsTheLocalTimeOnATwelveHourClock)
{
    // The zone has to be in place before the formatter runs, because the expected texts are local
    // times.
    FixedTimeZone zone;
    EXPECT_EQ(StudentNotificationsConnectedPage::_formatDate(GetParam().value), GetParam().shown);
}

// Midnight and noon both read 12: 21:05 UTC on 4 March is 00:05 on the 5th, shown as 12:05 ص, and
// 09:30 UTC is 12:30 م. Month, day and hour carry no leading zero while minutes do, so 10:07 UTC
// gives 1:07 م. Text without a zone is taken as local already, so 13:07 stays 1:07 م. Words, plain
// numbers, an absent value and an invalid QDateTime give an empty text.
INSTANTIATE_TEST_SUITE_P(
    Values, NoticeTimeText,
    ::testing::Values(
        NoticeTimeCase{"justAfterMidnightText", u"2026-03-04T21:05:00Z"_s, u"2026/3/5 - 12:05 ص"_s},
        NoticeTimeCase{"halfPastNoonText", u"2026-11-20T09:30:00.123456Z"_s, u"2026/11/20 - 12:30 م"_s},
        NoticeTimeCase{"afternoonText", u"2026-01-09T10:07:00Z"_s, u"2026/1/9 - 1:07 م"_s},
        NoticeTimeCase{"lateEveningDateTime", QDateTime(QDate(2026, 12, 31), QTime(20, 59), Qt::UTC),
                       u"2026/12/31 - 11:59 م"_s},
        NoticeTimeCase{"morningTimestamp",
                       QVariant::fromValue(Timestamp::fromDate(QDateTime(QDate(2026, 6, 1), QTime(6, 0), Qt::UTC))),
                       u"2026/6/1 - 9:00 ص"_s},
        NoticeTimeCase{"localTextWithoutZone", u"2026-02-03 13:07:00"_s, u"2026/2/3 - 1:07 م"_s},
        NoticeTimeCase{"notADate", u"أمس"_s, QString()},
        NoticeTimeCase{"number", QVariant(1767225600000LL), QString()},
        NoticeTimeCase{"absent", QVariant(), QString()},
        NoticeTimeCase{"invalidDateTime", QDateTime(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

struct NoticeTypeCase
{
    const char *name;
    QString type;
    bool listed;
};

void PrintTo(const NoticeTypeCase &c, std::ostream *os) { *os << c.name; }

class NoticeListedType : public ::testing::TestWithParam<NoticeTypeCase>
{
};

TEST_P(NoticeListedType, LeavesOutTypesWithScreensOfTheirOwn)
{
    // The map holds the type and nothing else, so the answer cannot depend on the address, the
    // date or the read flag.
    EXPECT_EQ(StudentNotificationsConnectedPage::_shouldShowInNotificationList({{u"type"_s, GetParam().type}}),
              GetParam().listed);
}

// The padded managerAbsence is still left out, so the type is trimmed before the comparison.
// Behavior with a capital is listed, so the comparison keeps case. An empty or unknown type is
// listed: a new type appears in the list unless it is added to the excluded ones.
INSTANTIATE_TEST_SUITE_P(Types, NoticeListedType,
                         ::testing::Values(NoticeTypeCase{"behavior", u"behavior"_s, false},
                                           NoticeTypeCase{"tuitionPayment", u"tuitionPayment"_s, false},
                                           NoticeTypeCase{"scheduleUpdate", u"scheduleUpdate"_s, false},
                                           NoticeTypeCase{"examScheduleUpdate", u"examScheduleUpdate"_s, false},
                                           NoticeTypeCase{"managerAbsencePadded", u" managerAbsence "_s, false},
                                           NoticeTypeCase{"marks", u"marks"_s, true},
                                           NoticeTypeCase{"otherCase", u"Behavior"_s, true},
                                           NoticeTypeCase{"none", QString(), true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ProfileIdCase
{
    const char *name;
    QVariantMap profile;
    QString studentId;
    QString userUid;
};

void PrintTo(const ProfileIdCase &c, std::ostream *os) { *os << c.name; }

class NoticeProfileIds : public ::testing::TestWithParam<ProfileIdCase>
{
};

TEST_P(NoticeProfileIds, TakeTheSecondKeyOnlyWhenTheFirstIsAbsent)
{
    // Both getters are checked on the same profile because they follow the same rule for different
    // key pairs: studentId before id, and uid before userUid.
    EXPECT_EQ(StudentNoticeRules::studentIdOf(GetParam().profile), GetParam().studentId);
    EXPECT_EQ(StudentNoticeRules::userUidOf(GetParam().profile), GetParam().userUid);
}

// Presence of the first key decides, not its content. With studentId stored as "" and id as "x"
// the result is empty, and a uid of one space also hides userUid. Values are trimmed, so " s1 "
// gives s1, and a number is turned into text, so 42 gives "42".
INSTANTIATE_TEST_SUITE_P(
    Profiles, NoticeProfileIds,
    ::testing::Values(
        ProfileIdCase{"firstKeys", {{u"studentId"_s, u" s1 "_s}, {u"id"_s, u"x"_s}, {u"uid"_s, u"u1"_s}, {u"userUid"_s, u"y"_s}},
                      u"s1"_s, u"u1"_s},
        ProfileIdCase{"secondKeys", {{u"id"_s, u" x "_s}, {u"userUid"_s, u"y"_s}}, u"x"_s, u"y"_s},
        ProfileIdCase{"emptyFirstKeys", {{u"studentId"_s, u""_s}, {u"id"_s, u"x"_s}, {u"uid"_s, u" "_s}, {u"userUid"_s, u"y"_s}},
                      QString(), QString()},
        ProfileIdCase{"numberId", {{u"id"_s, 42}}, u"42"_s, QString()},
        ProfileIdCase{"none", {}, QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The screen

class StudentNotificationsPageTest : public StudentNoticeScreenTest
{
protected:
    // The profile is taken by value and moved into the page, so the caller's own map stays intact
    // and can be compared later with the one an opened page received.
    StudentNotificationsConnectedPage *openList(QVariantMap profile)
    {
        return showPage(new StudentNotificationsConnectedPage(std::move(profile)));
    }

    // The ids of the cards shown, top to bottom.
    static QStringList shownCards(const QWidget *page)
    {
        QStringList ids;
        // findChildren walks the object tree in child order. The ids come out top to bottom as
        // long as the page keeps its cards' child order the same as their layout order.
        for (DovraneWatermarkCard *card : page->findChildren<DovraneWatermarkCard *>()) {
            if (!card->objectName().startsWith(u"studentNotificationCard_"_s))
                continue;
            // A card counts as hidden when it, or an ancestor below the page, was hidden by an
            // explicit call. A widget just added to a layout also reports isHidden() until Qt
            // shows it, but lacks the explicit flag, so a fresh card is already counted.
            bool hidden = false;
            for (const QWidget *w = card; w && w != page && !hidden; w = w->parentWidget())
                hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (!hidden)
                ids << card->property("noticeId").toString();
        }
        return ids;
    }

    bool waitForCards(const QWidget *page, const QStringList &ids)
    {
        // The whole list is compared, so a missing card, an extra one or a wrong order keeps the
        // condition false until the wait gives up.
        return waitUntil([&] { return shownCards(page) == ids; });
    }

    static DovraneWatermarkCard *card(const QWidget *page, const QString &id)
    {
        // Null when no such card is shown. Look the card up again after a change to the list
        // instead of keeping the pointer, since a redraw may replace the widget.
        return findShown<DovraneWatermarkCard>(page, u"studentNotificationCard_"_s + id);
    }

    // The text of the named chip on the card; empty when the card has none.
    static QString chipText(const QWidget *card, const QString &chip)
    {
        // A chip's label is named after the chip itself: studentNotificationSenderChip holds
        // studentNotificationSenderChipText.
        return shownText(card, chip + u"Text"_s);
    }
};

TEST_F(StudentNotificationsPageTest, ListsNoneOfTheTypesWithScreensOfTheirOwnEvenUnread)
{
    const QVariantMap profile = signInStu1(u"st_types"_s);
    const QStringList hidden{u"behavior"_s, u"tuitionPayment"_s, u"scheduleUpdate"_s, u"examScheduleUpdate"_s,
                             u"managerAbsence"_s};
    // Each excluded type gets a notice that is addressed to this student and unread, so the type
    // is the one reason left for it not to be listed.
    for (const QString &type : hidden)
        StandIn::seedDocument(u"notifications"_s, u"n-"_s + type,
                              {{u"studentId"_s, u"stu1"_s}, {u"type"_s, type}, {u"isRead"_s, false}});
    // This notice also shows that the load has ended. If nothing were to be listed, an empty page
    // could just as well mean that the notices had not arrived yet.
    StandIn::seedDocument(u"notifications"_s, u"n-shown"_s, {{u"studentId"_s, u"stu1"_s}, {u"type"_s, u"managerNotice"_s}});

    auto *page = openList(profile);
    EXPECT_TRUE(waitForCards(page, {u"n-shown"_s})) << shownCards(page).join(u',').toStdString();
}

TEST_F(StudentNotificationsPageTest, ListsTheNoticesOfTheIdWhenTheProfileHasNoStudentIdKey)
{
    QVariantMap profile = signInStu1(u"st_idkey"_s);
    // The key is removed, not blanked. A studentId that is present but empty would win over id,
    // and the page would look for unaddressed notices instead.
    profile.remove(u"studentId"_s);
    profile.insert(u"id"_s, u"stu1"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"title"_s, u"بالمعرّف"_s}});

    auto *page = openList(profile);
    EXPECT_TRUE(waitForCards(page, {u"n1"_s}));
    EXPECT_EQ(page->studentId(), u"stu1"_s);
}

TEST_F(StudentNotificationsPageTest, AnEmptyStudentIdListsOnlyUnaddressedNoticesOfItsUser)
{
    // The stored profile has no student record; the map also carries an `id`, which is not consulted.
    const QString uid = makeAccount(u"st_blank"_s, {{u"role"_s, u"student"_s}, {u"studentId"_s, u""_s},
                                                     {u"schoolId"_s, u"sch1"_s}});
    signInAs(u"st_blank"_s);
    QVariantMap profile = wait(AuthService::myProfile()).value_or(QVariantMap{});
    profile.insert(u"id"_s, u"stu1"_s);
    // Of the three notices only this one passes both conditions: no student named, and the user's
    // own uid. The second has the right uid but names stu1, the student in the unused id key, and
    // the third is unaddressed but belongs to another user.
    StandIn::seedDocument(u"notifications"_s, u"n-mine"_s, {{u"studentId"_s, u""_s}, {u"userUid"_s, uid}});
    StandIn::seedDocument(u"notifications"_s, u"n-mine-addressed"_s, {{u"studentId"_s, u"stu1"_s}, {u"userUid"_s, uid}});
    StandIn::seedDocument(u"notifications"_s, u"n-other-user"_s, {{u"studentId"_s, u""_s}, {u"userUid"_s, u"someone"_s}});

    auto *page = openList(profile);
    EXPECT_TRUE(waitForCards(page, {u"n-mine"_s})) << shownCards(page).join(u',').toStdString();
}

TEST_F(StudentNotificationsPageTest, WithoutAnyIdSaysSoAndReadsNothing)
{
    signInStu1(u"st_noid"_s);
    // This notice carries an empty studentId, just as the page ends up with an empty id. Comparing
    // the two without first checking for an empty id would list it.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u""_s}});
    auto *page = openList({{u"role"_s, u"student"_s}, {u"fullName"_s, u"طالب"_s}});

    // Read without waiting: with no id there is no load to wait for, so the message has to be
    // there as soon as the page is shown.
    EXPECT_EQ(shownText(page, u"studentNotificationsMessageTitle"_s), u"تعذر تحديد حساب الطالب"_s);
    EXPECT_EQ(shownText(page, u"studentNotificationsMessageText"_s), u"لا يوجد معرّف طالب أو مستخدم داخل بيانات الحساب."_s);
    EXPECT_EQ(findShown(page, u"studentNotificationsLoading"_s), nullptr);
    // Gives queued events a turn before the check, so a card added by a queued call would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownCards(page).isEmpty());
}

TEST_F(StudentNotificationsPageTest, SaysSoWhenThereIsNothingToList)
{
    const QVariantMap profile = signInStu1(u"st_empty"_s);
    // The student has a notice, but of an excluded type. The empty message must therefore depend
    // on what is left after filtering, not on how many notices were read.
    StandIn::seedDocument(u"notifications"_s, u"n-hidden"_s, {{u"studentId"_s, u"stu1"_s}, {u"type"_s, u"behavior"_s}});
    auto *page = openList(profile);
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"studentNotificationsMessageTitle"_s) == u"لا توجد إشعارات حالياً"_s; }));
    EXPECT_EQ(shownText(page, u"studentNotificationsMessageText"_s),
              u"عندما يرسل المدرس أو المدير إشعاراً سيظهر هنا مباشرة."_s);
}

TEST_F(StudentNotificationsPageTest, AFailedLoadShowsTheErrorsOwnText)
{
    const QVariantMap profile = signInStu1(u"st_fail"_s);
    // The filtered read and the whole-collection read after it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    auto *page = openList(profile);
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"studentNotificationsMessageTitle"_s) == u"تعذر تحميل الإشعارات"_s; }));
    // Only presence is checked here, since the wording comes from the error and not from the page.
    EXPECT_FALSE(shownText(page, u"studentNotificationsMessageText"_s).isEmpty());
}

TEST_F(StudentNotificationsPageTest, OrdersNewestFirstWithUndatedNoticesLast)
{
    const QVariantMap profile = signInStu1(u"st_order"_s);
    // The notices are seeded in an order that differs from the expected one, so leaving them as
    // they arrive would not pass.
    StandIn::seedDocument(u"notifications"_s, u"n-none"_s, {{u"studentId"_s, u"stu1"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-old"_s, {{u"studentId"_s, u"stu1"_s}, {u"createdAt"_s, u"2026-01-02T08:00:00Z"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-word"_s, {{u"studentId"_s, u"stu1"_s}, {u"createdAt"_s, u"قبل قليل"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-new"_s, {{u"studentId"_s, u"stu1"_s}, {u"createdAt"_s, u"2026-12-01T08:00:00Z"_s}});

    auto *page = openList(profile);
    // Waits for the number of cards and not for a fixed list, because the order of the two undated
    // notices is left open here.
    EXPECT_TRUE(waitUntil([&] { return shownCards(page).size() == 4; }));
    const QStringList ids = shownCards(page);
    EXPECT_EQ(ids.mid(0, 2), (QStringList{u"n-new"_s, u"n-old"_s}));
    // A missing date and an unreadable one rank alike, so the last two places are compared as a
    // set.
    EXPECT_EQ(QSet<QString>(ids.begin() + 2, ids.end()), (QSet<QString>{u"n-none"_s, u"n-word"_s}));
}

TEST_F(StudentNotificationsPageTest, EqualTimesKeepTheDeliveredOrder)
{
    // This page is not shown. It only supplies the ids that _visibleNotices filters by, which lets
    // the test choose the delivered order itself.
    StudentNotificationsConnectedPage rules({{u"studentId"_s, u"stu1"_s}, {u"uid"_s, u"u1"_s}});
    const QString t = u"2026-05-05T05:05:05Z"_s;
    // Here d falls out, as it names another student and not this user. Of the rest, a and c share
    // a time and keep their order, c being matched by its userUid alone. Then come b, without a
    // date, and e, whose plain number is not read as a time. The result is a, c, b, e, which needs
    // a stable sort.
    const QList<QVariantMap> delivered{
        {{u"_documentId"_s, u"a"_s}, {u"studentId"_s, u"stu1"_s}, {u"createdAt"_s, t}},
        {{u"_documentId"_s, u"b"_s}, {u"studentId"_s, u"stu1"_s}},
        {{u"_documentId"_s, u"c"_s}, {u"userUid"_s, u"u1"_s}, {u"createdAt"_s, t}},
        {{u"_documentId"_s, u"d"_s}, {u"studentId"_s, u"stu2"_s}, {u"createdAt"_s, t}},
        {{u"_documentId"_s, u"e"_s}, {u"studentId"_s, u"stu1"_s}, {u"createdAt"_s, 12345}},
    };
    QStringList ids;
    for (const QVariantMap &n : rules._visibleNotices(delivered))
        ids << n.value(u"_documentId"_s).toString();
    EXPECT_EQ(ids, (QStringList{u"a"_s, u"c"_s, u"b"_s, u"e"_s}));
}

TEST_F(StudentNotificationsPageTest, CardsShowDefaultsChipsAndTheUnreadLook)
{
    FixedTimeZone zone;
    const QVariantMap profile = signInStu1(u"st_cards"_s);
    // A title of spaces must count as missing. The fields left out cover the remaining defaults,
    // and the absent isRead must be taken as unread.
    StandIn::seedDocument(u"notifications"_s, u"n-bare"_s, {{u"studentId"_s, u"stu1"_s}, {u"title"_s, u"  "_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-full"_s,
                          {{u"studentId"_s, u"stu1"_s},
                           {u"type"_s, u"managerNotice"_s},
                           {u"title"_s, u" رحلة مدرسية "_s},
                           {u"message"_s, u"غداً رحلة"_s},
                           {u"sentByName"_s, u"المدير"_s},
                           {u"targetType"_s, u"allStudents"_s},
                           {u"createdAt"_s, u"2026-03-04T21:05:00Z"_s},
                           {u"isRead"_s, true}});
    // A teacher's notice that names nobody (a quiz mark) is signed by the teacher, not the administration.
    StandIn::seedDocument(u"notifications"_s, u"n-quiz"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"type"_s, u"quizMark"_s}, {u"senderRole"_s, u"teacher"_s},
                           {u"title"_s, u"درجة كوز جديدة"_s}, {u"isRead"_s, false}});
    auto *page = openList(profile);
    // All three cards have to exist before any is looked up, because the checks below use the
    // returned pointers directly.
    ASSERT_TRUE(waitUntil([&] { return shownCards(page).size() == 3; }));
    EXPECT_EQ(chipText(card(page, u"n-quiz"_s), u"studentNotificationSenderChip"_s), u"المدرس"_s);

    DovraneWatermarkCard *bare = card(page, u"n-bare"_s);
    EXPECT_EQ(shownText(bare, u"studentNotificationTitle"_s), u"إشعار"_s);
    EXPECT_EQ(shownText(bare, u"studentNotificationMessage"_s), u"لا يوجد نص للإشعار"_s);
    EXPECT_EQ(chipText(bare, u"studentNotificationSenderChip"_s), u"الإدارة"_s);
    // Without createdAt the date chip is left out altogether, not shown empty. The same holds for
    // the public chip when targetType is absent.
    EXPECT_EQ(findShown(bare, u"studentNotificationDateChip"_s), nullptr);
    EXPECT_EQ(findShown(bare, u"studentNotificationPublicChip"_s), nullptr);
    EXPECT_EQ(chipText(bare, u"studentNotificationCategoryChip"_s), u"إشعار"_s);
    EXPECT_NE(findShown(bare, u"studentNotificationUnreadDot"_s), nullptr);
    EXPECT_TRUE(bare->property("unread").toBool());
    // The unread border is a translucent colour. The tolerance absorbs rounding in the way a
    // QColor stores its alpha.
    EXPECT_NEAR(bare->borderColor().alphaF(), 0.28, 0.01);

    DovraneWatermarkCard *full = card(page, u"n-full"_s);
    // The stored title has a space on each side, so this also checks that the card trims it.
    EXPECT_EQ(shownText(full, u"studentNotificationTitle"_s), u"رحلة مدرسية"_s);
    EXPECT_EQ(shownText(full, u"studentNotificationMessage"_s), u"غداً رحلة"_s);
    EXPECT_EQ(chipText(full, u"studentNotificationSenderChip"_s), u"المدير"_s);
    EXPECT_EQ(chipText(full, u"studentNotificationCategoryChip"_s), u"مدير المدرسة"_s);
    // 21:05 UTC is 00:05 of the next day at UTC+3, so both the day and the half of the day change.
    EXPECT_EQ(chipText(full, u"studentNotificationDateChip"_s), u"2026/3/5 - 12:05 ص"_s);
    // The chip for a public notice follows from targetType being allStudents. It is independent of
    // the type, which chooses the category chip.
    EXPECT_EQ(chipText(full, u"studentNotificationPublicChip"_s), u"إشعار عام"_s);
    EXPECT_EQ(findShown(full, u"studentNotificationUnreadDot"_s), nullptr);
    EXPECT_FALSE(full->property("unread").toBool());
    EXPECT_EQ(full->borderColor(), QColor(0xE3, 0xE6, 0xF0));
    saveScreenshot(window.get(), u"student_notifications_cards"_s);
}

TEST_F(StudentNotificationsPageTest, ALongMessageTakesThreeLinesAndKeepsItsWholeText)
{
    const QVariantMap profile = signInStu1(u"st_long"_s);
    QString message;
    // Sixty repetitions make the text much longer than three lines of the card can hold.
    for (int i = 0; i < 60; ++i)
        message += u"سيكون الدوام غداً من الساعة الثامنة صباحاً "_s;
    // The loop leaves a space at the end. Removing it keeps the comparison below exact whether or
    // not the page trims the message.
    message = message.trimmed();
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"message"_s, message}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));
    auto *label = findShown<QLabel>(card(page, u"n1"_s), u"studentNotificationMessage"_s);
    ASSERT_NE(label, nullptr);
    // The label keeps the full text, so the limit of three lines applies to its height and not to
    // its content.
    EXPECT_EQ(label->text(), message);
    // Line breaks depend on the width, so the layout must have given the label its real width
    // before any height is measured.
    ASSERT_TRUE(waitUntil([&] { return label->width() > 100; }));
    EXPECT_EQ(label->heightForWidth(label->width()), 3 * label->fontMetrics().lineSpacing());
    // The laid-out height gets two pixels of slack, while the computed height above must match
    // three lines exactly.
    EXPECT_LE(label->height(), 3 * label->fontMetrics().lineSpacing() + 2);
}

// The text as a Windows-1256 reader shows its UTF-8 bytes (the platform's converter).
QString noticeListGarbled(const QString &text)
{
    // The code page has one character per byte, and each Arabic letter takes two bytes in UTF-8.
    // The four letters of جدول therefore come out as eight characters, the kind of text the page
    // has to turn back.
    QStringDecoder codePage("windows-1256");
    return codePage.decode(text.toUtf8());
}

TEST_F(StudentNotificationsPageTest, CardsRepairGarbledTextsAndTakeTheirLookFromTheStoredTitle)
{
    const QVariantMap profile = signInStu1(u"st_garbled"_s);
    // Title, message and sender are garbled separately, since each is shown in a label of its own
    // and needs its own repair.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s,
                          {{u"studentId"_s, u"stu1"_s},
                           {u"title"_s, noticeListGarbled(u"جدول الحصص"_s)},
                           {u"message"_s, noticeListGarbled(u"غداً عطلة رسمية"_s)},
                           {u"sentByName"_s, noticeListGarbled(u"المدير"_s)}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));
    DovraneWatermarkCard *c = card(page, u"n1"_s);
    EXPECT_EQ(shownText(c, u"studentNotificationTitle"_s), u"جدول الحصص"_s);
    EXPECT_EQ(shownText(c, u"studentNotificationMessage"_s), u"غداً عطلة رسمية"_s);
    EXPECT_EQ(chipText(c, u"studentNotificationSenderChip"_s), u"المدير"_s);
    // The stored title holds no word of the timetable's look.
    EXPECT_EQ(chipText(c, u"studentNotificationCategoryChip"_s), u"إشعار"_s);
}

// What a tapped unread notice opens, by its type.
struct NoticeTapCase
{
    const char *name;
    QString type;
    // The objectName the opened page must have. It identifies the page without this test needing
    // its class.
    QString screen;
    int initialTab; // -1: the screen takes none
};

void PrintTo(const NoticeTapCase &c, std::ostream *os) { *os << c.name; }

// The base class is already a fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second ::testing::Test base.
class StudentNoticeTap : public StudentNotificationsPageTest, public ::testing::WithParamInterface<NoticeTapCase>
{
};

TEST_P(StudentNoticeTap, MarksTheNoticeReadThenOpensItsScreen)
{
    const QVariantMap profile = signInStu1(u"st_tap"_s);
    // isRead is left out, so the tap has a read mark to write. The spaces around the subject check
    // that it is trimmed before it is handed on.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"type"_s, GetParam().type}, {u"subjectName"_s, u" الرياضيات "_s}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));

    QWidget *opened = pageOpenedBy([&] { tap(card(page, u"n1"_s)); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), GetParam().screen);
    EXPECT_EQ(opened->property("profile").toMap(), profile);
    // Cases with -1 skip these checks: the lesson plans screen receives neither a tab nor a
    // subject.
    if (GetParam().initialTab >= 0) {
        EXPECT_EQ(opened->property("initialTab").toInt(), GetParam().initialTab);
        EXPECT_EQ(opened->property("focusSubject").toString(), u"الرياضيات"_s);
    }

    // The local variable has the same name as the fixture's method and hides it even within its
    // own initialiser, so the call needs this->. Reading without a wait relies on the page writing
    // the mark before it opens the screen.
    const QVariantMap stored = this->stored(u"notifications"_s, u"n1"_s);
    EXPECT_EQ(stored.value(u"isRead"_s), QVariant(true));
    // The time of reading is set by the page, so the test only requires that it can be parsed as a
    // timestamp.
    EXPECT_TRUE(Timestamp::parse(stored.value(u"readAt"_s).toString()).has_value())
        << stored.value(u"readAt"_s).toString().toStdString();
}

// Marks and quiz marks share one screen and differ by tab, 0 and 1. The four kinds of lesson
// notice lead to the same screen without a tab.
INSTANTIATE_TEST_SUITE_P(
    Types, StudentNoticeTap,
    ::testing::Values(NoticeTapCase{"marks", u"marks"_s, u"studentMarksPage"_s, 0},
                      NoticeTapCase{"quizMark", u"quizMark"_s, u"studentMarksPage"_s, 1},
                      NoticeTapCase{"lessonPlan", u"lessonPlan"_s, u"studentLessonPlansPage"_s, -1},
                      NoticeTapCase{"examNotice", u"examNotice"_s, u"studentLessonPlansPage"_s, -1},
                      NoticeTapCase{"quizNotice", u"quizNotice"_s, u"studentLessonPlansPage"_s, -1},
                      NoticeTapCase{"lessonMedia", u"lessonMedia"_s, u"studentLessonPlansPage"_s, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StudentNotificationsPageTest, AFailedReadMarkStillOpensTheScreen)
{
    const QVariantMap profile = signInStu1(u"st_markfail"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"type"_s, u"marks"_s}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));

    // Armed after the list has loaded and limited to one POST, so it hits the write of the read
    // mark and leaves the reads alone.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    QWidget *opened = pageOpenedBy([&] { tap(card(page, u"n1"_s)); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), u"studentMarksPage"_s);
    // The key must be absent, not false: the failed write may leave no trace in the stored notice.
    EXPECT_FALSE(stored(u"notifications"_s, u"n1"_s).contains(u"isRead"_s));
}

TEST_F(StudentNotificationsPageTest, ATappedReadNoticeIsNotWrittenAgain)
{
    const QVariantMap profile = signInStu1(u"st_readtap"_s);
    // The old readAt is the witness. A second write would replace it with the current time, while
    // isRead would look the same either way.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"type"_s, u"lessonPlan"_s},
                                                        {u"isRead"_s, true}, {u"readAt"_s, u"2026-01-01T00:00:00Z"_s}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));
    ASSERT_NE(pageOpenedBy([&] { tap(card(page, u"n1"_s)); }), nullptr);
    EXPECT_EQ(stored(u"notifications"_s, u"n1"_s).value(u"readAt"_s).toString(), u"2026-01-01T00:00:00Z"_s);
}

TEST_F(StudentNotificationsPageTest, AManagerNoticeOpensItsDetailsWithoutThePaymentsButton)
{
    FixedTimeZone zone;
    const QVariantMap profile = signInStu1(u"st_sheet"_s);
    // The message is left out to reach the sheet's own default text, which ends in a full stop,
    // unlike the default on the card.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s,
                          {{u"studentId"_s, u"stu1"_s},
                           {u"type"_s, u"managerNotice"_s},
                           {u"title"_s, u"اجتماع"_s},
                           {u"createdAt"_s, u"2026-01-09T10:07:00Z"_s}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));

    tap(card(page, u"n1"_s));
    NorvoBottomSheet *sheet = nullptr;
    // The condition also assigns the pointer, so the sheet that ended the wait is the one examined
    // below.
    ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
    QWidget *content = sheet->content();
    EXPECT_EQ(shownText(content, u"studentNotificationSheetTitle"_s), u"اجتماع"_s);
    EXPECT_EQ(shownText(content, u"studentNotificationSheetMessage"_s), u"لا يوجد نص للإشعار."_s);
    EXPECT_EQ(shownText(content, u"studentNotificationSheetSender"_s), u"المرسل: الإدارة"_s);
    EXPECT_EQ(shownText(content, u"studentNotificationSheetDate"_s), u"2026/1/9 - 1:07 م"_s);
    EXPECT_EQ(findShown(content, u"studentNotificationSheetPayments"_s), nullptr);
    EXPECT_EQ(stored(u"notifications"_s, u"n1"_s).value(u"isRead"_s), QVariant(true));
    // The notice is shown in a sheet over the list, so the list must still be the top page:
    // nothing may have been pushed.
    EXPECT_EQ(window->top(), page);
}

TEST_F(StudentNotificationsPageTest, APaymentReminderSheetClosesAndOpensThePayments)
{
    const QVariantMap profile = signInStu1(u"st_remind"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"type"_s, u"dovranePaymentReminder"_s}, {u"message"_s, u"القسط"_s}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));

    tap(card(page, u"n1"_s));
    NorvoBottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
    auto *payments = findShown<QPushButton>(sheet->content(), u"studentNotificationSheetPayments"_s);
    ASSERT_NE(payments, nullptr);
    EXPECT_EQ(payments->text(), u"عرض المدفوعات"_s);

    // The click has to come from inside the callback, so that the page it opens is the one
    // returned.
    QWidget *opened = pageOpenedBy([&] { payments->click(); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), u"studentPaymentsPage"_s);
    EXPECT_EQ(opened->property("profile").toMap(), profile);
    // Waited for, because the sheet may still be closing when the payments page has already
    // opened.
    EXPECT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(page) == nullptr; }));
}

TEST_F(StudentNotificationsPageTest, AReadFlagSetElsewhereRedrawsTheOpenList)
{
    const QVariantMap profile = signInStu1(u"st_live"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"title"_s, u"جديد"_s}});
    auto *page = openList(profile);
    ASSERT_TRUE(waitForCards(page, {u"n1"_s}));
    ASSERT_TRUE(card(page, u"n1"_s)->property("unread").toBool());

    // The same id is used again, so this changes the notice already on screen instead of adding
    // one. The page is not touched; the redraw has to come from its own listening.
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"title"_s, u"جديد"_s}, {u"isRead"_s, true}});
    EXPECT_TRUE(waitUntil([&] {
        // The card may be missing for a moment while the list is redrawn, so a null result means
        // keep waiting.
        DovraneWatermarkCard *c = card(page, u"n1"_s);
        return c && !c->property("unread").toBool();
    }));
    EXPECT_EQ(findShown(card(page, u"n1"_s), u"studentNotificationUnreadDot"_s), nullptr);

    // The new notice has a date and n1 has none, so n2 must be placed above it, not appended.
    StandIn::seedDocument(u"notifications"_s, u"n2"_s, {{u"studentId"_s, u"stu1"_s}, {u"createdAt"_s, u"2026-12-16T09:00:00Z"_s}});
    EXPECT_TRUE(waitForCards(page, {u"n2"_s, u"n1"_s}));
}

} // namespace
