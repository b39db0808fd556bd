// The supervisors' audits, signed in as real accounts: the grade changes of a supervisor's schools
// with their read marks and the badge of unseen ones, and the founder's deleted payments with the
// placeholder home's way in.
#include "ui_fixture.h"
#include "widget_input.h"

#include "fixed_time_zone.h"
#include "investor/founder_home_page.h"
#include "marks/privileged_marks_service.h"
#include "services/firestore/timestamp.h"
#include "supervision/monitor_audit_pages.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Both accounts share one password. The supervisor is seeded and signed in by
// MonitorAuditTest::SetUp and the founder by the SetUp of the derived payments fixture, so a test
// starts with one of the two and not with both.
const QString kAuditMonitorUser = u"monitor.audit"_s;
const QString kAuditFounderUser = u"founder.audit"_s;
const QString kAuditPassword = u"pass-audit1"_s;

// Builds a complete log entry and lays extra over it, so a test names just the fields it is about.
// An override can change a value but cannot take a key away: {"newValue", ""} leaves the key
// present with an empty text.
QJsonObject gradeChange(const QString &school, const QString &changedAt, QJsonObject extra = {})
{
    QJsonObject entry{{"schoolId", school}, {"studentName", "زينب علي"}, {"schoolName", "مدرسة الأمل"},
                      {"gradeName", "الثالث الابتدائي"}, {"sectionName", "أ"}, {"subjectName", "الرياضيات"},
                      {"teacherName", "أحمد"}, {"markKey", "f1Month1"}, {"markLabel", "الشهر الأول"},
                      {"oldValue", "70"}, {"newValue", "85"}, {"operation", "استبدال"},
                      {"readByMonitorIds", QJsonArray{}}, {"changedAt", changedAt}};
    // QJsonObject::insert replaces the value of a key that is already there, so this loop has to
    // follow the defaults for the overrides to win.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

class MonitorAuditTest : public UiTest
{
protected:
    // The account has to exist before the sign-in. The id returned by seedAccount is kept in
    // viewer, because the read marks in the entries and the last-seen key in QSettings are both
    // looked up by it.
    void SetUp() override
    {
        UiTest::SetUp();
        profile = QJsonObject{{"role", "monitor"}, {"fullName", "المشرف"}, {"schoolIds", QJsonArray{"s1", "s2"}}};
        viewer = seedAccount(kAuditMonitorUser, kAuditPassword, profile);
        signInAs(kAuditMonitorUser, kAuditPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 900);
        window->show();
    }

    // The window goes first, while the base fixture that the pages in it were opened under is
    // still up.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    static void seedChange(const QString &id, const QJsonObject &entry)
    {
        StandIn::seedDocument(u"grade_change_logs"_s, id, entry);
    }

    // Returns once the loading indicator is gone, which does not yet mean that the expected
    // entries are listed, so callers wait on listedIds() as well. An empty viewerId opens the list
    // without recording anything. A wait that runs out is recorded as a failure, and the page is
    // still returned.
    MonitorGradeChangesPage *openChanges(const QString &viewerId, bool canEditMarks = false,
                                         QStringList schools = {u"s1"_s, u"s2"_s})
    {
        auto *page = new MonitorGradeChangesPage(std::move(schools), viewerId, canEditMarks);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !findShown(page, u"monitorGradeChangesLoading"_s); }));
        return page;
    }

    // The texts of a card's labels of that name, in order.
    static QStringList lines(const QWidget *page, const QString &card, const QString &name)
    {
        QStringList texts;
        // A card that is not shown gives an empty list, so the caller's comparison fails with a
        // readable difference.
        if (const QWidget *box = findShown(page, card)) {
            for (const QLabel *label : box->findChildren<QLabel *>(name))
                texts << label->text();
        }
        return texts;
    }

    // Reads the marks back from the store and not from the page, so a mark counts here only when
    // its write has arrived.
    static QStringList readers(const QString &id)
    {
        QStringList ids;
        for (const QVariant &value : stored(u"grade_change_logs"_s, id).value(u"readByMonitorIds"_s).toList())
            ids << value.toString();
        return ids;
    }

    // An absent key gives an empty string, so a viewer with no stored time is told apart from one
    // with a time.
    static QString storedLastSeen(const QString &viewerId)
    {
        return QSettings().value(MonitorAudit::_monitorGradeSeenKey(viewerId)).toString();
    }

    QJsonObject profile;
    QString viewer;
    std::unique_ptr<NorvoNavigator> window;
};

// ---- The grade-change audit ----

TEST_F(MonitorAuditTest, ListsTheSchoolsChangesNewestFirstWithAnUnreadableDateLast)
{
    // The zone is fixed because the cards show local time: the entry of 2026-03-11T21:30Z is
    // expected as 2026/03/12 - 00:30, three hours later and on the next day.
    FixedTimeZone zone;
    seedChange(u"older"_s, gradeChange(u"s1"_s, u"2026-03-10T08:00:00Z"_s));
    // The fallbacks meet in this one entry. The empty student name becomes the general word for a
    // student, the empty label gives way to markKey, the empty old value reads as empty, and the
    // empty new value of a deletion reads as deleted.
    seedChange(u"removed"_s, gradeChange(u"s2"_s, u"2026-03-11T21:30:00Z"_s,
                                         {{"operation", "حذف"}, {"newValue", ""}, {"oldValue", ""},
                                          {"markLabel", ""}, {"studentName", ""}}));
    // A date that cannot be parsed counts as the start of 1970, which sorts this entry last. Its
    // empty operation is shown with the general word for an edit.
    seedChange(u"undated"_s, gradeChange(u"s1"_s, u"قبل أسبوع"_s, {{"operation", ""}}));
    // This is the newest entry of all, so it would head the list if the school filter let s3
    // through.
    seedChange(u"elsewhere"_s, gradeChange(u"s3"_s, u"2026-03-12T08:00:00Z"_s));
    MonitorGradeChangesPage *page = openChanges(QString());
    ASSERT_TRUE(waitUntil([&] { return page->listedIds().size() == 3; }));
    EXPECT_EQ(page->listedIds(), (QStringList{u"removed"_s, u"older"_s, u"undated"_s}));
    EXPECT_EQ(shownText(page, u"monitorGradeChangesTitle"_s), u"سجل تغييرات الدرجات"_s);

    EXPECT_EQ(lines(page, u"monitorGradeChange_removed"_s, u"monitorGradeChangeStudent"_s), QStringList{u"طالب"_s});
    EXPECT_EQ(lines(page, u"monitorGradeChange_removed"_s, u"monitorGradeChangeLine"_s),
              (QStringList{u"مدرسة الأمل"_s, u"الثالث الابتدائي أ • الرياضيات"_s, u"المدرس: أحمد"_s,
                           u"f1Month1: فارغ ← محذوف"_s, u"حذف • 2026/03/12 - 00:30"_s}));
    EXPECT_EQ(lines(page, u"monitorGradeChange_older"_s, u"monitorGradeChangeLine"_s).value(3),
              u"الشهر الأول: 70 ← 85"_s);
    // The fallback date appears as 00:00 and not as 03:00, so the zone's offset is not applied to
    // it as it is to a real time.
    EXPECT_EQ(lines(page, u"monitorGradeChange_undated"_s, u"monitorGradeChangeLine"_s).value(4),
              u"تعديل • 1970/01/01 - 00:00"_s);
    // Reads the dynamic property that tells a deletion's mark from a plain change. A card that is
    // not shown counts as false; the card of "older" was already proven present by its line above.
    const auto removal = [&](const QString &id) {
        const QWidget *card = findShown(page, u"monitorGradeChange_"_s + id);
        return card ? card->findChild<QLabel *>(u"monitorGradeChangeMark"_s)->property("removal").toBool() : false;
    };
    EXPECT_TRUE(removal(u"removed"_s));
    EXPECT_FALSE(removal(u"older"_s));

    // A viewer of "" records nothing.
    EXPECT_FALSE(waitUntil([&] { return page->isMarking(); }, 300));
    // The 300 ms wait before this gives a marking pass time to start, so the missing lastReadAt
    // here and the missing settings key below mean that no pass ran, not that it was still to
    // come.
    EXPECT_FALSE(stored(u"grade_change_logs"_s, u"older"_s).contains(u"lastReadAt"_s));
    EXPECT_TRUE(QSettings().allKeys().filter(u"monitor_grade_last_seen_"_s).isEmpty());
}

// A change the committee makes past the teacher's limit reaches the supervisor's log from the
// committee's own write, naming the committee member rather than a teacher.
TEST_F(MonitorAuditTest, TheCommitteesOwnChangeIsListedUnderItsName)
{
    // The grade and section names on the card come from this record: writeMark is given the ids of
    // section and student and the student's and subject's names, but neither the grade's nor the
    // section's name.
    StandIn::seedDocument(u"students"_s, u"st1"_s,
                          {{"fullName", "زينب علي"}, {"schoolId", "s1"}, {"schoolName", "مدرسة الأمل"},
                           {"gradeName", "الثالث الابتدائي"}, {"sectionId", "c1"}, {"sectionName", "أ"}});
    // The stored 74 is the old value of the change. Writing 65 over it gives the card's "74 ← 65".
    StandIn::seedDocument(u"marks"_s, u"c1_sub1_st1"_s,
                          {{"studentId", "st1"}, {"subjectName", "الرياضيات"}, {"marks", QJsonObject{{"midYear", 74}}}});
    seedAccount(u"committee.audit"_s, kAuditPassword,
                {{"role", "examCommittee"}, {"fullName", "لجنة الأمل"}, {"schoolIds", QJsonArray{"s1"}}});
    // The write runs under the account signed in at that moment, so the committee signs in for it
    // and the supervisor signs in again before the page opens.
    signInAs(u"committee.audit"_s, kAuditPassword);
    wait(PrivilegedMarksService::writeMark(u"c1_sub1_st1"_s, {{u"midYear"_s, 65}}, u"s1"_s, u"c1"_s, u"st1"_s,
                                           u"زينب علي"_s, u"sub1"_s, u"الرياضيات"_s));
    signInAs(kAuditMonitorUser, kAuditPassword);

    MonitorGradeChangesPage *page = openChanges(QString());
    ASSERT_TRUE(waitUntil([&] { return page->listedIds().size() == 1; }));
    // The entry's id is made by the write and not known to the test, so the card is found through
    // the page's own list.
    const QStringList shown =
        lines(page, u"monitorGradeChange_"_s + page->listedIds().first(), u"monitorGradeChangeLine"_s);
    // An assertion, since at(4) further down needs five lines to be there.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 4), (QStringList{u"مدرسة الأمل"_s, u"الثالث الابتدائي أ • الرياضيات"_s,
                                            u"اللجنة الامتحانية: لجنة الأمل"_s, u"نصف السنة: 74 ← 65"_s}));
    // The time on this line is the moment of the write, so only the operation in front of it can
    // be compared.
    EXPECT_TRUE(shown.at(4).startsWith(u"استبدال • "_s)) << shown.at(4).toStdString();
}

TEST_F(MonitorAuditTest, ALongLogLaysOutItsCardsAsItIsScrolled)
{
    // The ids run from long000 to long129, while the minutes wrap at 60: long000, long060 and
    // long120 all carry 08:00. Equal times are therefore part of the list, and the order is
    // checked against listedIds() instead of a computed one.
    for (int i = 0; i < 130; ++i)
        seedChange(u"long%1"_s.arg(i, 3, 10, QChar(u'0')),
                   gradeChange(u"s1"_s, u"2026-03-10T08:%1:00Z"_s.arg(i % 60, 2, 10, QChar(u'0'))));
    MonitorGradeChangesPage *page = openChanges(QString());
    ASSERT_TRUE(waitUntil([&] { return page->listedIds().size() == 130; }));
    // Counts the cards that are not hidden. isHidden() stays false for a card scrolled out of
    // view, so the number is that of the cards laid out and not of those on the screen.
    const auto cards = [&] {
        qsizetype n = 0;
        for (const QWidget *w : page->findChildren<DovraneWatermarkCard *>())
            n += w->objectName().startsWith(u"monitorGradeChange_long"_s) && !w->isHidden();
        return n;
    };
    EXPECT_LT(cards(), 130);
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // The jump to the end is repeated at each poll, because the maximum grows as a batch of cards
    // is added; a single jump would reach the end of the first batch only.
    ASSERT_TRUE(waitUntil([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return cards() == 130;
    }));
    // The order holds across the batches.
    const QList<DovraneWatermarkCard *> laidOut = page->findChildren<DovraneWatermarkCard *>();
    QStringList order;
    // The prefix "monitorGradeChange_" is 19 characters long, so mid(19) leaves the bare id, such
    // as long129.
    for (const DovraneWatermarkCard *card : laidOut)
        if (card->objectName().startsWith(u"monitorGradeChange_"_s) && !card->isHidden())
            order << card->objectName().mid(19);
    EXPECT_EQ(order, page->listedIds());
}

TEST_F(MonitorAuditTest, ShowsItsEmptyAndFailedLists)
{
    seedChange(u"elsewhere"_s, gradeChange(u"s3"_s, u"2026-03-12T08:00:00Z"_s));
    MonitorGradeChangesPage *empty = openChanges(viewer);
    EXPECT_EQ(shownText(empty, u"monitorGradeChangesMessage"_s), u"لا توجد تغييرات درجات مسجلة بعد"_s);

    // Twenty failing reads are armed at once so that they last for both screens opened below, the
    // grade changes and the deleted payments.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    auto *failed = new MonitorGradeChangesPage({u"s1"_s}, viewer, false);
    window->push(failed);
    ASSERT_TRUE(waitUntil([&] { return !shownText(failed, u"monitorGradeChangesMessage"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(failed, u"monitorGradeChangesMessage"_s).startsWith(u"تعذر تحميل سجل الدرجات: "_s));
    auto *payments = new MonitorDeletedPaymentsPage({u"s1"_s});
    window->push(payments);
    ASSERT_TRUE(waitUntil([&] { return !shownText(payments, u"monitorDeletedPaymentsMessage"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(payments, u"monitorDeletedPaymentsMessage"_s).startsWith(u"تعذر تحميل السجل: "_s));
}

TEST_F(MonitorAuditTest, TheBarOpensTheMarksEditorEditableOnlyForTheCommittee)
{
    struct Case
    {
        bool canEditMarks;
        QStringList schools;
        QString tip;
        bool enabled;
    };
    // The tip follows canEditMarks alone, while the button's state follows the schools: the third
    // case may edit but has no school, so it keeps the editing tip on a disabled button.
    for (const Case &c : {Case{true, {u"s1"_s, u"s2"_s}, u"تعديل درجات الطلاب"_s, true},
                          Case{false, {u"s1"_s}, u"عرض درجات الطلاب"_s, true},
                          Case{true, {}, u"تعديل درجات الطلاب"_s, false}}) {
        SCOPED_TRACE(c.tip.toStdString() + (c.enabled ? " with schools" : " without schools"));
        MonitorGradeChangesPage *page = openChanges(viewer, c.canEditMarks, c.schools);
        auto *action = find<QToolButton>(page, u"monitorGradeChangesEditMarks"_s);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->toolTip(), c.tip);
        EXPECT_EQ(action->isEnabled(), c.enabled);
        if (c.enabled) {
            action->click();
            // Each round pushes a fresh changes page over the last round's editor, so the editor
            // found on top here was opened by this click. Its readOnly is the opposite of
            // canEditMarks.
            ASSERT_TRUE(waitUntil([&] { return window->top()->objectName() == u"committeeMarksEditorPage"_s; }));
            EXPECT_EQ(window->top()->property("schoolIds").toStringList(), c.schools);
            EXPECT_EQ(window->top()->property("readOnly").toBool(), !c.canEditMarks);
        }
    }
}

TEST_F(MonitorAuditTest, OnePassMarksEachPendingEntryOnceAndStoresTheNewestTimeFirst)
{
    seedChange(u"a"_s, gradeChange(u"s1"_s, u"2026-03-10T08:00:00Z"_s));
    // A readByMonitorIds that is not a list counts as nobody having read the entry. The mark
    // replaces it with a proper list holding the viewer.
    seedChange(u"b"_s, gradeChange(u"s2"_s, u"2026-03-11T08:00:00Z"_s, {{"readByMonitorIds", "not a list"}}));
    // Already read by this viewer, so the pass must leave both its list and its lastReadAt alone.
    // It is also the newest entry in s1 and s2, which makes its time the one stored as last seen.
    seedChange(u"seen"_s, gradeChange(u"s1"_s, u"2026-03-12T08:00:00Z"_s,
                                      {{"readByMonitorIds", QJsonArray{"other", viewer}},
                                       {"lastReadAt", "2026-03-12T09:00:00.000Z"}}));
    seedChange(u"elsewhere"_s, gradeChange(u"s3"_s, u"2026-03-13T08:00:00Z"_s));
    MonitorGradeChangesPage *page = openChanges(viewer);
    ASSERT_TRUE(waitUntil([&] { return readers(u"a"_s) == QStringList{viewer} && readers(u"b"_s) == QStringList{viewer}; }));
    ASSERT_TRUE(waitUntil([&] { return !page->isMarking(); }));
    // The newest of all listed entries, the read one included; the other school's is not listed.
    EXPECT_EQ(storedLastSeen(viewer), u"2026-03-12T08:00:00.000Z"_s);
    const QVariantMap seen = stored(u"grade_change_logs"_s, u"seen"_s);
    EXPECT_EQ(seen.value(u"readByMonitorIds"_s).toStringList(), (QStringList{u"other"_s, viewer}));
    EXPECT_EQ(seen.value(u"lastReadAt"_s).toString(), u"2026-03-12T09:00:00.000Z"_s);
    EXPECT_FALSE(stored(u"grade_change_logs"_s, u"elsewhere"_s).contains(u"lastReadAt"_s));
    // The write time of this first mark is kept to compare with later: had the second pass written
    // the entry again, lastReadAt would have moved.
    const QString markedAt = stored(u"grade_change_logs"_s, u"a"_s).value(u"lastReadAt"_s).toString();
    EXPECT_FALSE(markedAt.isEmpty());
    const QVariantMap b = stored(u"grade_change_logs"_s, u"b"_s);
    EXPECT_EQ(b.value(u"studentName"_s).toString(), u"زينب علي"_s) << "the rest of the entry stays";

    // A new entry is marked by the next pass; those already handled are not written again.
    seedChange(u"c"_s, gradeChange(u"s1"_s, u"2026-03-14T08:00:00Z"_s));
    ASSERT_TRUE(waitUntil([&] { return readers(u"c"_s) == QStringList{viewer}; }));
    ASSERT_TRUE(waitUntil([&] { return !page->isMarking(); }));
    EXPECT_EQ(stored(u"grade_change_logs"_s, u"a"_s).value(u"lastReadAt"_s).toString(), markedAt);
    // The stored time moves on with the newest listed entry, from the 12th to the 14th.
    EXPECT_EQ(storedLastSeen(viewer), u"2026-03-14T08:00:00.000Z"_s);
}

TEST_F(MonitorAuditTest, TwoViewersOfOneEntryKeepBothIds)
{
    seedChange(u"e"_s, gradeChange(u"s1"_s, u"2026-03-10T08:00:00Z"_s));
    // Both screens list the entry unread before either writes its mark.
    auto *first = new MonitorGradeChangesPage({u"s1"_s}, u"viewer-one"_s, false);
    auto *second = new MonitorGradeChangesPage({u"s1"_s}, u"viewer-two"_s, true);
    window->push(first);
    window->push(second);
    // Each screen knows the entry without readers. If a mark wrote back that list plus its own id,
    // the second write would drop the first viewer and the size would stay at 1.
    ASSERT_TRUE(waitUntil([&] { return readers(u"e"_s).size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !first->isMarking() && !second->isMarking(); }));
    QStringList ids = readers(u"e"_s);
    // Which screen writes first is not fixed, so the ids are sorted before they are compared.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"viewer-one"_s, u"viewer-two"_s}));
}

TEST_F(MonitorAuditTest, AFailedMarkEndsThePassButTheBadgeHasDroppedAlready)
{
    seedChange(u"newer"_s, gradeChange(u"s1"_s, u"2026-03-11T08:00:00Z"_s));
    seedChange(u"older"_s, gradeChange(u"s2"_s, u"2026-03-10T08:00:00Z"_s));
    MonitorGradeChangesBadge badge({u"s1"_s, u"s2"_s}, viewer);
    ASSERT_TRUE(waitUntil([&] { return badge.count() == 2; }));

    // One failing POST hits the first mark. The last-seen time is kept in QSettings and does not
    // pass through this request, so it can be stored although the mark fails.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    MonitorGradeChangesPage *page = openChanges(viewer);
    QSignalSpy finished(page, &MonitorGradeChangesPage::markingFinished);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(readers(u"newer"_s).isEmpty());
    // The failure was armed for one request only, so a second attempt would have succeeded and
    // left a reader here.
    EXPECT_TRUE(readers(u"older"_s).isEmpty()) << "the pass ended at the first failure";
    EXPECT_EQ(storedLastSeen(viewer), u"2026-03-11T08:00:00.000Z"_s);
    // The stored time is that of the newest entry, 11 March 08:00. Neither entry is later than it,
    // so the count falls from 2 to 0 although both are still unread in the store.
    EXPECT_TRUE(waitUntil([&] { return badge.count() == 0; }));
    // Both stay handled for the screen's life: a later list writes neither.
    seedChange(u"other"_s, gradeChange(u"s3"_s, u"2026-03-12T08:00:00Z"_s));
    EXPECT_FALSE(waitUntil([&] { return finished.count() > 1 || !readers(u"older"_s).isEmpty(); }, 1500));
}

// ---- The badge ----

struct AuditBadgeCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char *name;
    QString viewer; // "me" stands for the signed-in supervisor
    QString lastSeen; // stored under the viewer's key; empty: none
    // The count before the test adds its own later entry, which must raise it by exactly one.
    int count;
};

class MonitorAuditBadgeCount : public MonitorAuditTest, public ::testing::WithParamInterface<AuditBadgeCase>
{
};

TEST_P(MonitorAuditBadgeCount, CountsTheLaterEntriesTheViewerHasNotRead)
{
    FixedTimeZone zone;
    const AuditBadgeCase &c = GetParam();
    const QString viewerId = c.viewer == u"me"_s ? viewer : c.viewer;
    // For the supervisor without a stored time, e1 and e2 count, which makes 2. e3 carries its
    // read mark, e4 belongs to another school, and e5 has no usable date. A stored time of 10
    // March 12:00 also removes e1 and leaves 1.
    seedChange(u"e1"_s, gradeChange(u"s1"_s, u"2026-03-10T08:00:00Z"_s));
    seedChange(u"e2"_s, gradeChange(u"s2"_s, u"2026-03-11T08:00:00Z"_s));
    seedChange(u"e3"_s, gradeChange(u"s1"_s, u"2026-03-12T08:00:00Z"_s, {{"readByMonitorIds", QJsonArray{viewer}}}));
    seedChange(u"e4"_s, gradeChange(u"s3"_s, u"2026-03-12T08:00:00Z"_s));
    seedChange(u"e5"_s, gradeChange(u"s1"_s, u""_s));
    if (!c.lastSeen.isEmpty())
        QSettings().setValue(MonitorAudit::_monitorGradeSeenKey(viewerId), c.lastSeen);

    MonitorGradeChangesBadge badge({u"s1"_s, u"s2"_s}, viewerId);
    QSignalSpy counts(&badge, &MonitorGradeChangesBadge::countChanged);
    EXPECT_EQ(counts.count(), 0) << "the first count comes from the event loop";
    // The signal must have come too, not just the right count: a listener connected after
    // construction still receives the first value.
    ASSERT_TRUE(waitUntil([&] { return badge.count() == c.count && !counts.isEmpty(); }));
    EXPECT_FALSE(waitUntil([&] { return badge.count() != c.count; }, 500));

    // A later unread entry counts at once; a stored last-seen time takes every entry before it away.
    seedChange(u"e6"_s, gradeChange(u"s2"_s, u"2026-03-15T08:00:00Z"_s));
    ASSERT_TRUE(waitUntil([&] { return badge.count() == c.count + 1; }));
    EXPECT_EQ(counts.last().at(0).toInt(), c.count + 1);
    // Saves the time of the entry just added. An entry at exactly the stored time no longer
    // counts, so the supervisor's count goes from 2 to 3 and then to 0.
    wait(MonitorAudit::_saveMonitorGradeLastSeen(
        viewerId, {{{u"changedAt"_s, QVariant::fromValue(*Timestamp::parse(u"2026-03-15T08:00:00Z"_s))}}}));
    if (viewerId.isEmpty())
        EXPECT_FALSE(waitUntil([&] { return badge.count() != c.count + 1; }, 500)) << "an empty viewer stores nothing";
    else
        EXPECT_TRUE(waitUntil([&] { return badge.count() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, MonitorAuditBadgeCount,
    ::testing::Values(AuditBadgeCase{"WithoutAStoredTime", u"me"_s, QString(), 2},
                      AuditBadgeCase{"AfterTheStoredTime", u"me"_s, u"2026-03-10T12:00:00.000Z"_s, 1},
                      AuditBadgeCase{"WithAnUnreadableStoredTime", u"me"_s, u"gestern"_s, 2},
                      // Read marks of others do not count for a viewer of its own.
                      AuditBadgeCase{"OfAnotherViewer", u"someone-else"_s, QString(), 3},
                      // An empty viewer reads no stored time and counts every later entry.
                      AuditBadgeCase{"OfAnEmptyViewer", QString(), u"2030-01-01T00:00:00.000Z"_s, 3}),
    [](const ::testing::TestParamInfo<AuditBadgeCase> &info) { return std::string(info.param.name); });

// ---- The deleted payments ----

TEST(MonitorAuditMoney, RoundsToWholeUnitsGroupedByCommas)
{
    // Halves round away from zero: 1999.5 gives 2,000 and -2.5 gives -3, where rounding to even
    // would give -2. Text is read as a number with its outer spaces ignored, and text that is no
    // number counts as 0.
    const QList<std::pair<QVariant, QString>> cases{
        {u"2500"_s, u"2,500"_s},     {QVariant(), u"0"_s},         {u"abc"_s, u"0"_s},
        {1999.5, u"2,000"_s},        {1234567.5, u"1,234,568"_s},  {-2.5, u"-3"_s},
        {999, u"999"_s},             {qint64(1000), u"1,000"_s},   {u" 750.4 "_s, u"750"_s},
    };
    for (const auto &[amount, text] : cases)
        EXPECT_EQ(MonitorAudit::_auditMoney(amount), text) << amount.toString().toStdString();
}

class MonitorDeletedPaymentsTest : public MonitorAuditTest
{
protected:
    // Calls UiTest::SetUp and passes over the direct base, so no supervisor is seeded or signed
    // in; profile and viewer stay empty in these tests.
    void SetUp() override
    {
        UiTest::SetUp();
        founder = QJsonObject{{"role", "investor"}, {"isFounder", true}, {"fullName", "المؤسس"},
                              {"schoolIds", QJsonArray{"s1", " s2 "}}};
        seedAccount(kAuditFounderUser, kAuditPassword, founder);
        signInAs(kAuditFounderUser, kAuditPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 900);
        window->show();
        // Registers the window as the application's navigator for the test. The pointer does not
        // own it, which is why TearDown clears it before the window is destroyed.
        NorvoAppNavigator::key() = window.get();
    }

    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        MonitorAuditTest::TearDown();
    }

    static void seedDeletion(const QString &id, const QJsonObject &entry)
    {
        StandIn::seedDocument(u"tuition_payment_deletions"_s, id, entry);
    }

    QJsonObject founder;
};

TEST_F(MonitorDeletedPaymentsTest, TheFoundersHomeOpensTheDeletedPaymentsNewestFirst)
{
    FixedTimeZone zone;
    // The amount is a text here, the empty deletedByName gives way to deletedByUid, and the empty
    // section leaves the grade alone on its line. The note is not shown because there is a
    // description.
    seedDeletion(u"p1"_s, {{"schoolId", "s1"}, {"schoolName", "مدرسة الأمل"}, {"studentName", "زينب"},
                           {"gradeName", " الأول "}, {"sectionName", ""}, {"amount", "2500"},
                           {"description", " قسط أول "}, {"note", "لا تظهر"}, {"deletedByName", ""},
                           {"deletedByUid", "u9"}, {"deletedAt", "2026-03-10T08:15:00.000Z"}});
    // The description is present but empty, and the note is still not shown. In p3 the description
    // key is missing altogether, and there the note takes its place.
    seedDeletion(u"p2"_s, {{"schoolId", "s2"}, {"studentName", "أحمد"}, {"gradeName", "الثاني"},
                           {"sectionName", "ب"}, {"amount", 1999.5}, {"description", ""}, {"note", "ملاحظة"},
                           {"deletedByName", "المحاسب"}, {"deletedAt", "2026-03-11T22:00:00.000Z"}});
    seedDeletion(u"p3"_s, {{"schoolId", "s1"}, {"studentName", ""}, {"note", " نقدي "}, {"deletedAt", "أمس"}});
    // The newest deletion, but of a school outside the founder's list, so it must not appear.
    seedDeletion(u"p4"_s, {{"schoolId", "s3"}, {"studentName", "خارج النطاق"}, {"amount", 10},
                           {"deletedAt", "2026-03-12T08:00:00.000Z"}});

    auto *home = new FounderHomePage(founder.toVariantMap());
    window->push(home);
    ASSERT_TRUE(waitUntil([&] { return home->state() == FounderHomePage::State::Schools; }));
    _FounderActionCard *deletedPayments = home->card(FounderHomePage::DeletedPaymentsCard);
    EXPECT_EQ(deletedPayments->title(), u"سجل حذف الدفعات"_s);
    tap(deletedPayments);
    MonitorDeletedPaymentsPage *page = nullptr;
    // page stays null until the payments page is on top, and the wait goes on until its list has
    // arrived, so the checks below can use it directly.
    ASSERT_TRUE(waitUntil([&] {
        page = qobject_cast<MonitorDeletedPaymentsPage *>(window->top());
        return page && !page->listedIds().isEmpty();
    }));
    // The founder's record holds " s2 " with spaces; the page receives the trimmed id, without
    // which p2 would not match.
    EXPECT_EQ(page->schoolIds(), (QStringList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(shownText(page, u"monitorDeletedPaymentsTitle"_s), u"سجل حذف دفعات الطلاب"_s);
    EXPECT_EQ(page->listedIds(), (QStringList{u"p2"_s, u"p1"_s, u"p3"_s}));

    const auto card = [&](const QString &id, const QString &name) {
        return lines(page, u"monitorDeletedPayment_"_s + id, name);
    };
    EXPECT_EQ(card(u"p2"_s, u"monitorDeletedPaymentStudent"_s), QStringList{u"أحمد"_s});
    EXPECT_EQ(card(u"p2"_s, u"monitorDeletedPaymentAmount"_s), QStringList{u"2,000 د.ع"_s});
    EXPECT_EQ(card(u"p2"_s, u"monitorDeletedPaymentLine"_s),
              (QStringList{u"المدرسة: مدرسة"_s, u"الصف والشعبة: الثاني - ب"_s, u"حذفها: المحاسب"_s,
                           u"التاريخ: 2026/03/12 - 01:00"_s}));
    EXPECT_EQ(card(u"p1"_s, u"monitorDeletedPaymentAmount"_s), QStringList{u"2,500 د.ع"_s});
    EXPECT_EQ(card(u"p1"_s, u"monitorDeletedPaymentLine"_s),
              (QStringList{u"المدرسة: مدرسة الأمل"_s, u"الصف والشعبة: الأول"_s, u"الوصف: قسط أول"_s,
                           u"حذفها: u9"_s, u"التاريخ: 2026/03/10 - 11:15"_s}));
    EXPECT_EQ(card(u"p3"_s, u"monitorDeletedPaymentStudent"_s), QStringList{u"طالب"_s});
    EXPECT_EQ(card(u"p3"_s, u"monitorDeletedPaymentAmount"_s), QStringList{u"0 د.ع"_s});
    EXPECT_EQ(card(u"p3"_s, u"monitorDeletedPaymentLine"_s),
              (QStringList{u"المدرسة: مدرسة"_s, u"الوصف: نقدي"_s, u"حذفها: غير معروف"_s,
                           u"التاريخ: 1970/01/01 - 00:00"_s}));
}

TEST_F(MonitorDeletedPaymentsTest, AnEmptyListSaysSoAndALaterDeletionJoinsIt)
{
    MonitorDeletedPaymentsPage *page = nullptr;
    window->push(page = new MonitorDeletedPaymentsPage({u"s1"_s}));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"monitorDeletedPaymentsMessage"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page, u"monitorDeletedPaymentsMessage"_s), u"لا توجد عمليات حذف دفعات مسجلة ضمن مدارس المتابعة"_s);
    // The page is already open and showing its empty message, so the entry can only reach it
    // through an update of the running list.
    seedDeletion(u"late"_s, {{"schoolId", "s1"}, {"amount", 5}, {"deletedAt", "2026-03-10T08:15:00.000Z"}});
    ASSERT_TRUE(waitUntil([&] { return page->listedIds() == QStringList{u"late"_s}; }));
    EXPECT_TRUE(shownText(page, u"monitorDeletedPaymentsMessage"_s).isEmpty());
}

} // namespace
