// The supervisor's plans view against the stand-in, as a real supervisor of three schools (a
// fourth is outside its scope), three hours east of UTC: the menu, the monthly and annual plans
// with their cards and the committee's PDF selection, the daily plans with the school chooser and
// their printed list read back as text, and failed reads.
#include "fixed_time_zone.h"
#include "ui_fixture.h"

#include "captured_log.h"
#include "follow_up/committee_plan_pdf_selection_page.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "plans/monitor_daily_plans_pdf.h"
#include "plans/monitor_plans_page.h"
#include "utils/record_text.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

using MonitorPlansParts::_MonitorDailyPlansPage;
using MonitorPlansParts::_MonitorStoredPlansPage;

const QString kPlansMonitor = u"monitor.plans"_s;
const QString kPlansMonitorPassword = u"pass-plans1"_s;

// Takes the row by value, so the caller's base object stays unchanged and can serve for several
// documents. A key present in both ends up with the value from extra, because insert replaces.
QJsonObject monitorPlanWith(QJsonObject row, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// What an opened card shows: the title, the subtitle and its label/value lines.
struct ShownCard
{
    QString title;
    QString subtitle;
    QStringList lines; // "label: value"
    // Memberwise equality lets a test compare a whole list of cards in one expectation, so order,
    // titles, subtitles and lines are checked together.
    friend bool operator==(const ShownCard &, const ShownCard &) = default;
    // GoogleTest finds this by argument lookup and uses it in failure messages; without it a
    // mismatch would print the raw bytes of the strings.
    friend void PrintTo(const ShownCard &c, std::ostream *os)
    {
        *os << (c.title + u" | "_s + c.subtitle + u" | "_s + c.lines.join(u" / "_s)).toStdString();
    }
};

class MonitorPlansTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة الأمل"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة النور"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "مدرسة خارج النطاق"}});
        // The name is a blank, so this school has to fall back to the generic word in the chooser.
        // It also has no plans at all, which makes it the case for empty lists.
        StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"name", " "}});
        seedMonthly();
        seedAnnual();
        seedDaily();
        // The ids are untidy on purpose: the padded " s2 " must come out as "s2" and the empty
        // entry must vanish, leaving s1, s2 and s4.
        profile = QJsonObject{{"role", "monitor"}, {"fullName", "المشرف"}, {"schoolIds", QJsonArray{"s1", " s2 ", "s4", ""}}};
        seedAccount(kPlansMonitor, kPlansMonitorPassword, profile);
        signInAs(kPlansMonitor, kPlansMonitorPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        window->show();
        // The key holds a plain pointer while the fixture owns the window, so it has to be cleared
        // before the window goes.
        NorvoAppNavigator::key() = window.get();
    }

    void TearDown() override
    {
        // Cleared before the reset below; otherwise the global key would point at a destroyed
        // navigator while the window's pages are torn down.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    // Stored instants are UTC, and 21:00Z is midnight of the next day three hours east. So
    // 2026-02-28T21:00Z must show as 01/03/2026 and 2026-03-30T21:00Z as 31/03/2026. The update
    // and creation times of m1 lie on either side of m2's creation time (2 and 20 March against 5
    // March), so the order of the two reveals which field was used.
    static void seedMonthly()
    {
        const QString c = u"teacher_monthly_plans"_s;
        StandIn::seedDocument(c, u"m1"_s,
                              {{"schoolId", "s1"}, {"teacherName", "أحمد"}, {"subjectName", "رياضيات"},
                               {"schoolName", "مدرسة الأمل"}, {"gradeName", "الخامس"}, {"sectionName", "أ"},
                               {"fromPage", 3}, {"toPage", 9}, {"periodStart", "2026-02-28T21:00:00.000Z"},
                               {"periodEnd", "2026-03-30T21:00:00.000Z"}, {"details", " خطة مارس "},
                               {"updatedAt", "2026-03-02T10:00:00.000Z"}, {"createdAt", "2026-03-20T10:00:00.000Z"}});
        // No names, no pages, only a start; its section of blanks is still named.
        StandIn::seedDocument(c, u"m2"_s,
                              {{"schoolId", "s2"}, {"schoolName", "مدرسة النور"}, {"gradeName", "السادس"},
                               {"sectionName", "  "}, {"periodStart", "2026-02-28T21:00:00.000Z"}, {"details", " "},
                               {"createdAt", "2026-03-05T00:00:00.000Z"}});
        // Carries its pages under other keys, one as text and one as a number, and has neither
        // school name nor period. Its updatedAt is text that is no date: if the sort fell back to
        // createdAt, 25 March would put this plan first instead of last.
        StandIn::seedDocument(c, u"m3"_s,
                              {{"schoolId", "s1"}, {"teacherName", "سعاد"}, {"subjectName", "علوم"}, {"pageFrom", "4"},
                               {"targetPage", 8}, {"updatedAt", "غير معروف"}, {"createdAt", "2026-03-25T00:00:00.000Z"}});
        // Dated later than the listed plans, so it would stand at the top if a plan without a
        // school got through.
        StandIn::seedDocument(c, u"mx1"_s, {{"teacherName", "بلا مدرسة"}, {"updatedAt", "2026-03-29T00:00:00.000Z"}});
        StandIn::seedDocument(c, u"mx2"_s, {{"schoolId", "s3"}, {"teacherName", "خارجي"}});
    }

    static void seedAnnual()
    {
        const QString c = u"teacher_annual_plans"_s;
        StandIn::seedDocument(c, u"a1"_s,
                              {{"schoolId", "s1"}, {"teacherName", "أحمد"}, {"subjectName", "رياضيات"},
                               {"schoolName", "مدرسة الأمل"}, {"gradeName", "الخامس"}, {"academicYear", "2025-2026"},
                               {"fromPage", 1}, {"toPage", 120}, {"details", "المنهج كاملاً"},
                               {"updatedAt", "2026-01-10T00:00:00.000Z"}});
        // Has a periodStart but no academicYear. The annual card must show a dash for the year and
        // not use the period in its place.
        StandIn::seedDocument(c, u"a2"_s,
                              {{"schoolId", "s2"}, {"teacherName", "ليلى"}, {"subjectName", "لغة"},
                               {"periodStart", "2026-02-28T21:00:00.000Z"}, {"updatedAt", "2026-02-10T00:00:00.000Z"}});
        StandIn::seedDocument(c, u"ax1"_s, {{"schoolId", ""}, {"teacherName", "بلا مدرسة"}});
    }

    static void seedDaily()
    {
        const QString c = u"lesson_plans"_s;
        // Common base of the daily rows. The collection also holds other kinds of entry, so
        // entryType is what makes a row a daily plan.
        const QJsonObject daily{{"entryType", "dailyPlan"}};
        // The createdAt is older than d3's planDate while its own planDate is newer. Sorting by
        // creation time would therefore put d1 after d3, and the expected order d2, d1, d3 would
        // fail.
        StandIn::seedDocument(c, u"d1"_s,
                              monitorPlanWith(daily, {{"schoolId", "s1"}, {"planDate", "2026-03-09T21:00:00.000Z"},
                                                      {"teacherName", "أحمد"}, {"subjectName", "رياضيات"},
                                                      {"schoolName", "مدرسة الأمل"}, {"gradeName", "الخامس"},
                                                      {"sectionName", "أ"}, {"title", " الكسور "},
                                                      {"details", "شرح الكسور"},
                                                      {"createdAt", "2026-03-01T00:00:00.000Z"}}));
        // No planDate: ordered by createdAt, shown and printed with "-".
        StandIn::seedDocument(c, u"d2"_s,
                              monitorPlanWith(daily, {{"schoolId", "s2"}, {"teacherName", "ليلى"}, {"subjectName", "لغة"},
                                                      {"schoolName", "مدرسة النور"}, {"gradeName", "السادس"},
                                                      {"sectionName", "   "}, {"title", " "}, {"details", ""},
                                                      {"createdAt", "2026-03-12T08:00:00.000Z"}}));
        // Only a school, a day and details, so the card and the print must both supply the generic
        // teacher and subject words and leave out the rest of the subtitle.
        StandIn::seedDocument(c, u"d3"_s,
                              monitorPlanWith(daily, {{"schoolId", "s1"}, {"planDate", "2026-03-01T21:00:00.000Z"},
                                                      {"details", "مراجعة"}}));
        // Never listed: another kind of entry, another school, a daily plan of no school.
        StandIn::seedDocument(c, u"dx1"_s,
                              {{"entryType", "preparation"}, {"schoolId", "s1"}, {"teacherName", "تحضير"},
                               {"planDate", "2026-03-20T21:00:00.000Z"}});
        // This row and its two neighbours carry dates later than the plans that should be listed,
        // so a leak would show up at the head of the list.
        StandIn::seedDocument(c, u"dx2"_s,
                              monitorPlanWith(daily, {{"schoolId", "s3"}, {"planDate", "2026-03-20T21:00:00.000Z"}}));
        StandIn::seedDocument(c, u"dx3"_s, monitorPlanWith(daily, {{"planDate", "2026-03-21T21:00:00.000Z"}}));
    }

    // Derived from the profile the account was seeded with, so pages are opened on the same ids
    // that the signed-in supervisor has.
    QStringList scope() const { return RecordText::texts(profile.toVariantMap(), u"schoolIds"_s); }

    // Pushes the page and waits until it has read and shown its plans.
    template <typename Page>
    Page *pushAndWait(Page *page, const QString &busyName)
    {
        // The flag is a local captured by reference. The connection is made before the push so
        // that an early signal is not missed, and is cut before returning because the page can
        // emit loaded again later, for instance when a school is chosen, after this variable is
        // gone.
        bool loaded = false;
        QObject::connect(page, &Page::loaded, page, [&loaded] { loaded = true; });
        window->push(page);
        // Both conditions are needed: the signal tells that the read finished, the hidden
        // indicator that the page has switched to its result.
        EXPECT_TRUE(waitUntil([&] { return loaded && !findShown(page, busyName); })) << busyName.toStdString();
        QObject::disconnect(page, &Page::loaded, page, nullptr);
        QCoreApplication::processEvents(); // the new cards are shown by a queued call
        return page;
    }

    // An empty list stands for the whole scope, so this helper cannot open a page on no schools; a
    // test that wants an empty page passes a school without plans.
    _MonitorStoredPlansPage *openStored(bool monthly, QStringList schoolIds = {})
    {
        return pushAndWait(new _MonitorStoredPlansPage(schoolIds.isEmpty() ? scope() : schoolIds, monthly),
                           u"monitorStoredPlansBusy"_s);
    }

    _MonitorDailyPlansPage *openDaily()
    {
        return pushAndWait(new _MonitorDailyPlansPage(scope()), u"monitorDailyPlansBusy"_s);
    }

    // Each shown card, opened.
    static QList<ShownCard> cards(QWidget *page)
    {
        // Reading has a side effect: closed cards are opened by clicking their headers, since the
        // detail lines are wanted too. The result keeps the order in which findChildren returns
        // the cards, and the tests take that as the order of the list.
        QList<ShownCard> shown;
        for (DovraneWatermarkCard *card : page->findChildren<DovraneWatermarkCard *>(u"monitorPlanCard"_s)) {
            // A card just added waits for the event loop to be shown; only one hidden on purpose is gone.
            if (card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide))
                continue;
            auto *header = card->findChild<QToolButton *>(u"monitorPlanCardHeader"_s);
            // The header is a toggle, so a card that is already open must not be clicked again or
            // it would close.
            if (!header->isChecked())
                header->click();
            ShownCard c{card->findChild<QLabel *>(u"monitorPlanCardTitle"_s)->text(),
                        card->findChild<QLabel *>(u"monitorPlanCardSubtitle"_s)->text(),
                        {}};
            const QList<QLabel *> labels = card->findChildren<QLabel *>(u"monitorPlanDetailLabel"_s);
            const QList<QLabel *> values = card->findChildren<QLabel *>(u"monitorPlanDetailValue"_s);
            // Labels and values are matched by position: the first label belongs to the first
            // value, and so on.
            for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i)
                c.lines << labels.at(i)->text() + u": "_s + values.at(i)->text();
            shown << c;
        }
        return shown;
    }

    // Goes through cards(), so it opens the cards as well.
    static QStringList titles(QWidget *page)
    {
        QStringList list;
        for (const ShownCard &c : cards(page))
            list << c.title;
        return list;
    }

    // An empty id selects the entry for all schools. The ASSERT macros leave only this helper, not
    // the calling test, which goes on with its own checks after a failure here.
    void chooseSchool(_MonitorDailyPlansPage *page, const QString &schoolId)
    {
        auto *chooser = findShown<QComboBox>(page, u"monitorDailyPlansSchool"_s);
        ASSERT_TRUE(chooser);
        const int index = chooser->findData(schoolId);
        ASSERT_GE(index, 0);
        bool loaded = false;
        // Connected before the choice is made, so a load that finishes quickly is still seen.
        const auto connection = QObject::connect(page, &_MonitorDailyPlansPage::loaded, [&] { loaded = true; });
        chooser->setCurrentIndex(index);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand to act as the user would.
        Q_EMIT chooser->activated(index);
        const bool done = waitUntil([&] { return loaded; });
        // Cut before the assertion below, so that the lambda never outlives the local flag, even
        // when the wait times out.
        QObject::disconnect(connection);
        ASSERT_TRUE(done);
        // The choice is an optional, so after choosing all schools it must hold an empty id and
        // not be without a value, which is the state before a choice.
        EXPECT_EQ(page->chosenSchoolId(), schoolId);
    }

    template <typename T>
    T *waitForTop()
    {
        // The cast gives null until a page of the wanted type is on top, and the wait also lasts
        // until the transition ends, so later clicks reach a settled page. With QWidget every page
        // matches, so such a caller must check for itself that the page changed. EXPECT is used
        // because a function that returns a value cannot use ASSERT.
        T *top = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            top = qobject_cast<T *>(window->top());
            return top && !window->isAnimating();
        }));
        return top;
    }

    // A member, so it is in place before SetUp runs and lasts through TearDown; the days shown do
    // not depend on the machine's own zone.
    FixedTimeZone zone;
    AppLook look;
    QJsonObject profile;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(MonitorPlansTest, TheMenuOpensEachScreenOnTheScope)
{
    auto *menu = new MonitorPlansPage(scope());
    window->push(menu);
    EXPECT_EQ(menu->schoolIds(), (QStringList{u"s1"_s, u"s2"_s, u"s4"_s}));
    EXPECT_EQ(shownText(menu, u"monitorPlansTitle"_s), u"الخطة"_s);
    EXPECT_EQ(shownText(menu, u"monitorPlansInfoTitle"_s), u"عرض فقط"_s);
    EXPECT_EQ(shownText(menu, u"monitorPlansInfoText"_s),
              u"اليومية والشهرية والسنوية مع المعاينة والطباعة، بدون تعديل أو اعتماد."_s);
    saveScreenshot(window.get(), u"monitor_plans_menu"_s);

    // The monthly and annual screens share one object name, so only the title in the bar proves
    // that the right one opened.
    struct Entry { QString card; QString title; QString subtitle; QString page; QString pageTitle; };
    for (const Entry &e : {Entry{u"monitorPlansDaily"_s, u"الخطة اليومية"_s, u"الخطط اليومية المرسلة من المدرسين"_s,
                                 u"monitorDailyPlansPage"_s, u"الخطة اليومية"_s},
                           Entry{u"monitorPlansMonthly"_s, u"الخطة الشهرية"_s, u"الخطط الشهرية المستلمة وحالتها"_s,
                                 u"monitorStoredPlansPage"_s, u"الخطة الشهرية"_s},
                           Entry{u"monitorPlansAnnual"_s, u"الخطة السنوية"_s, u"الخطط السنوية المستلمة من المدرسين"_s,
                                 u"monitorStoredPlansPage"_s, u"الخطة السنوية"_s}}) {
        auto *card = find<ProCard>(menu, e.card);
        ASSERT_TRUE(card) << e.card.toStdString();
        EXPECT_EQ(card->title(), e.title);
        EXPECT_EQ(card->subtitle(), e.subtitle);
        // The click goes to the tap area inside the card, which is the widget that reacts to the
        // mouse.
        QTest::mouseClick(card->findChild<DovraneWatermarkCard *>(u"proCardTapArea"_s), Qt::LeftButton);
        QWidget *opened = waitForTop<QWidget>();
        ASSERT_TRUE(opened && opened != menu) << e.card.toStdString();
        EXPECT_EQ(opened->objectName(), e.page);
        const QString bar = e.page == u"monitorDailyPlansPage"_s ? u"monitorDailyPlansTitle"_s : u"monitorStoredPlansTitle"_s;
        EXPECT_EQ(shownText(opened, bar), e.pageTitle);
        window->pop();
        // The next card is on the menu, so the loop waits until the menu is back on top and at
        // rest before it clicks again.
        ASSERT_TRUE(waitUntil([&] { return window->top() == menu && !window->isAnimating(); }));
    }
}

TEST_F(MonitorPlansTest, MonthlyPlansOfTheScopeNewestFirstWithTheirLocalPeriod)
{
    // Missing values have visible defaults: m2 without teacher and subject gets the generic words,
    // and without pages it reads from page 1 to page 0. A start without an end shows a dash for
    // the end, while m3 with neither has no period line at all. Details of blanks give no line,
    // and padded details are trimmed.
    _MonitorStoredPlansPage *page = openStored(true);
    EXPECT_FALSE(findShown(page, u"monitorStoredPlansEmpty"_s));
    // m2 by its createdAt (no updatedAt), m1 by its updatedAt (not its later createdAt), m3's
    // unreadable updatedAt last; the plans of no school and of s3 never.
    const QList<ShownCard> expected{
        {u"مدرس • مادة"_s, u"مدرسة النور • السادس • شعبة   "_s,
         {u"الصفحات: من صفحة 1 إلى صفحة 0"_s, u"مدة الخطة: 01/03/2026 - -"_s}},
        {u"أحمد • رياضيات"_s, u"مدرسة الأمل • الخامس • شعبة أ"_s,
         {u"الصفحات: من صفحة 3 إلى صفحة 9"_s, u"مدة الخطة: 01/03/2026 - 31/03/2026"_s, u"التفاصيل: خطة مارس"_s}},
        {u"سعاد • علوم"_s, QString(), {u"الصفحات: من صفحة 4 إلى صفحة 8"_s}},
    };
    EXPECT_EQ(cards(page), expected);
    saveScreenshot(window.get(), u"monitor_plans_monthly"_s);
}

TEST_F(MonitorPlansTest, AnnualPlansShowTheirYearOrADash)
{
    // The newer updatedAt puts a2 (10 February) before a1 (10 January). Without pages a2 shows the
    // same 1 to 0 default as a monthly plan.
    _MonitorStoredPlansPage *page = openStored(false);
    const QList<ShownCard> expected{
        {u"ليلى • لغة"_s, QString(), {u"الصفحات: من صفحة 1 إلى صفحة 0"_s, u"السنة الدراسية: -"_s}},
        {u"أحمد • رياضيات"_s, u"مدرسة الأمل • الخامس"_s,
         {u"الصفحات: من صفحة 1 إلى صفحة 120"_s, u"السنة الدراسية: 2025-2026"_s, u"التفاصيل: المنهج كاملاً"_s}},
    };
    EXPECT_EQ(cards(page), expected);
}

struct PdfSelectionCase
{
    bool monthly;
    QString mode;
    QString title;
};

class MonitorStoredPlansPdf : public MonitorPlansTest, public ::testing::WithParamInterface<PdfSelectionCase>
{
};

TEST_P(MonitorStoredPlansPdf, TheActionOpensTheCommitteeSelectionEvenWithoutPlans)
{
    // A school of the scope with no plans.
    _MonitorStoredPlansPage *page = openStored(GetParam().monthly, {u"s4"_s});
    EXPECT_EQ(shownText(page, u"monitorStoredPlansEmpty"_s), u"لا توجد خطط مستلمة ضمن مدارس المتابعة."_s);
    auto *action = find<QPushButton>(page, u"monitorStoredPlansPdf"_s);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), u"معاينة وطباعة PDF"_s);
    // Stays enabled on an empty list because the selection page takes over from here, unlike the
    // daily print button, which is disabled when nothing is listed.
    EXPECT_TRUE(action->isEnabled());
    action->click();
    auto *selection = waitForTop<CommitteePlanPdfSelectionPage>();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->objectName(), u"committeePlanPdfSelectionPage"_s);
    EXPECT_EQ(selection->property("mode").toString(), GetParam().mode);
    // The selection must receive the schools of the page it was opened from, here s4 alone, and
    // not the supervisor's whole scope.
    EXPECT_EQ(selection->property("schoolIds").toStringList(), QStringList{u"s4"_s});
    EXPECT_TRUE(selection->property("requestId").toString().isEmpty());
    EXPECT_EQ(selection->property("title").toString(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Modes, MonitorStoredPlansPdf,
                         ::testing::Values(PdfSelectionCase{true, u"monthly"_s, u"الخطة الشهرية"_s},
                                           PdfSelectionCase{false, u"annual"_s, u"الخطة السنوية"_s}),
                         [](const auto &info) { return std::string(info.param.monthly ? "Monthly" : "Annual"); });

TEST_F(MonitorPlansTest, DailyPlansOfTheScopeAndTheChosenSchoolReadAfresh)
{
    _MonitorDailyPlansPage *page = openDaily();
    auto *chooser = findShown<QComboBox>(page, u"monitorDailyPlansSchool"_s);
    ASSERT_TRUE(chooser);
    QStringList entries;
    for (int i = 0; i < chooser->count(); ++i)
        entries << chooser->itemText(i);
    // The entry for all schools comes first, then the scope in its own order. The last name is the
    // fallback for the blank name of s4, and s3 does not appear.
    EXPECT_EQ(entries, (QStringList{u"كل المدارس"_s, u"مدرسة الأمل"_s, u"مدرسة النور"_s, u"مدرسة"_s}));
    // Before a choice nothing is selected, although the list already covers the whole scope. That
    // differs from choosing all schools, which selects an entry.
    EXPECT_EQ(chooser->currentIndex(), -1);
    EXPECT_FALSE(page->chosenSchoolId().has_value());
    EXPECT_TRUE(find<QPushButton>(page, u"monitorDailyPlansPrint"_s)->isEnabled());

    // d2 by its createdAt, with "-" for its missing day; days as the local calendar shows them.
    const ShownCard d1{u"أحمد • رياضيات"_s, u"10/03/2026 • مدرسة الأمل • الخامس • شعبة أ"_s,
                       {u"عنوان الخطة: الكسور"_s, u"التفاصيل: شرح الكسور"_s}};
    // A blank title gives no title line, but empty details give a sentence saying so. The section
    // of blanks is dropped here, whereas the monthly card still names it.
    const ShownCard d2{u"ليلى • لغة"_s, u"- • مدرسة النور • السادس"_s, {u"التفاصيل: لم يضف المدرس تفاصيل."_s}};
    // 2026-03-01T21:00Z is already 2 March locally. With no school, grade or section the subtitle
    // is the day alone, with no separator left over.
    const ShownCard d3{u"مدرس • مادة"_s, u"02/03/2026"_s, {u"التفاصيل: مراجعة"_s}};
    EXPECT_EQ(cards(page), (QList<ShownCard>{d2, d1, d3}));
    saveScreenshot(window.get(), u"monitor_plans_daily"_s);

    // A choice reads again: a plan sent meanwhile is there.
    StandIn::seedDocument(u"lesson_plans"_s, u"d4"_s,
                          {{"entryType", "dailyPlan"}, {"schoolId", "s1"}, {"teacherName", "جديد"},
                           {"subjectName", "فيزياء"}, {"planDate", "2026-03-15T21:00:00.000Z"}});
    chooseSchool(page, u"s1"_s);
    // The new plan's day, 15 March at 21:00Z, puts it ahead of d1, and d2 is gone because it
    // belongs to s2.
    EXPECT_EQ(titles(page), (QStringList{u"جديد • فيزياء"_s, d1.title, d3.title}));
    // Looked up again instead of using the earlier pointer, so the check holds whether or not the
    // page rebuilt its chooser for the new read.
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorDailyPlansSchool"_s)->currentText(), u"مدرسة الأمل"_s);

    chooseSchool(page, u"s4"_s);
    EXPECT_TRUE(cards(page).isEmpty());
    EXPECT_EQ(shownText(page, u"monitorDailyPlansEmpty"_s), u"لا توجد خطط يومية مستلمة."_s);
    EXPECT_FALSE(findShown<QPushButton>(page, u"monitorDailyPlansPrint"_s)->isEnabled());

    // "كل المدارس" is the whole scope again, still without s3 and the plan of no school.
    chooseSchool(page, QString());
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorDailyPlansSchool"_s)->currentText(), u"كل المدارس"_s);
    // Newest first by planDate, or by createdAt where there is none: 15 March, 12 March (d2), 9
    // March and 1 March.
    EXPECT_EQ(titles(page), (QStringList{u"جديد • فيزياء"_s, d2.title, d1.title, d3.title}));
    EXPECT_TRUE(findShown<QPushButton>(page, u"monitorDailyPlansPrint"_s)->isEnabled());
}

TEST_F(MonitorPlansTest, TheDailyPlansPrintAsListedByTheirLocalDay)
{
    _MonitorDailyPlansPage *page = openDaily();
    find<QPushButton>(page, u"monitorDailyPlansPrint"_s)->click();
    auto *preview = waitForTop<NorvoPdfPreviewPage>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->fileName(), u"monitor_daily_plans.pdf"_s);
    EXPECT_EQ(preview->title(), u"الخطط اليومية"_s);
    // The document is read back from the bytes handed to the preview, so the test covers what
    // would really be printed.
    const NorvoPdfReader reader(preview->bytes());
    EXPECT_EQ(reader.pageCount(), 1);
    const QSizeF size = reader.pageSize(0);
    // A4 upright, in points of 1/72 inch, with one point of tolerance for rounding.
    EXPECT_NEAR(size.width(), 595.28, 1);
    EXPECT_NEAR(size.height(), 841.89, 1);
    // Printed and expected lines go through the same conversion before they are compared, so that
    // both are in one form of Arabic text.
    QStringList lines;
    for (const QString &line : reader.textLines())
        lines << NorvoPdfArabic::comparable(line).trimmed();
    // Follows the order of the cards, d2, d1, d3. Missing details print as a dash, not as the
    // sentence the card shows, and a blank title leaves its line out.
    QStringList expected{u"الخطط اليومية"_s,
                         // d2: no day, no title, no section, no details.
                         u"ليلى • لغة"_s, u"مدرسة النور • السادس"_s, u"التاريخ: -"_s, u"التفاصيل: -"_s,
                         u"أحمد • رياضيات"_s, u"مدرسة الأمل • الخامس • شعبة أ"_s, u"التاريخ: 10/03/2026"_s,
                         u"العنوان: الكسور"_s, u"التفاصيل: شرح الكسور"_s,
                         // d3: names missing altogether.
                         u"مدرس • مادة"_s, u"التاريخ: 02/03/2026"_s, u"التفاصيل: مراجعة"_s};
    for (QString &line : expected)
        line = NorvoPdfArabic::comparable(line);
    EXPECT_EQ(lines, expected) << lines.join(u'\n').toStdString();
    const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
    // Only leaves an image for a person to look at; nothing is asserted about it.
    reader.renderPage(0, 96).save(dir + u"/monitor_daily_plans_pdf.png"_s);
}

TEST(MonitorDailyPlansPdfText, ADayStoredForALocalMidnightPrintsThatDay)
{
    // These tests run without the fixture, so the zone has to be set here; without it the day
    // would depend on the machine.
    const FixedTimeZone zone;
    const QStringList lines = MonitorDailyPlansPdf::blockLines(
        {{u"planDate"_s, u"2026-03-04T21:00:00.000Z"_s}, {u"schoolName"_s, u"النور"_s}, {u"gradeName"_s, u"الخامس"_s},
         {u"sectionName"_s, u" ب "_s}, {u"title"_s, u"  "_s}, {u"details"_s, u" الأهداف "_s}});
    // 4 March at 21:00Z is local midnight of 5 March. The blank title leaves no line, and section
    // and details are trimmed.
    EXPECT_EQ(lines, (QStringList{u"مدرس • مادة"_s, u"النور • الخامس • شعبة ب"_s, u"التاريخ: 05/03/2026"_s,
                                  u"التفاصيل: الأهداف"_s}));
    // With only a grade, the second line is the grade alone, without separators around it.
    // value(1) gives an empty string when there is no such line, so a shorter result fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(MonitorDailyPlansPdf::blockLines({{u"gradeName"_s, u"الخامس"_s}}).value(1), u"الخامس"_s);
}

// A plan's details longer than a page flow on to the next page inside the frame, losing nothing.
TEST(MonitorDailyPlansPdfText, LongDetailsBreakAcrossPages)
{
    QStringList details;
    // Each line carries its own number, so that a lost or repeated one can be recognised in the
    // text read back.
    for (int i = 1; i <= 90; ++i)
        details << u"السطر رقم "_s + QString::number(i);
    const QByteArray pdf = MonitorDailyPlansPdf::build(
        {{{u"teacherName"_s, u"أحمد"_s}, {u"details"_s, details.join(u'\n')}},
         {{u"teacherName"_s, u"سعاد"_s}, {u"details"_s, u"قصيرة"_s}}});
    const NorvoPdfReader reader(pdf);
    EXPECT_GE(reader.pageCount(), 2);
    QStringList lines;
    for (const QString &line : reader.textLines())
        lines << NorvoPdfArabic::comparable(line).trimmed();
    // Samples the start, the middle and the end of the long text, then the plan after it, which
    // must still be printed once the long one has spilled over.
    for (const QString &expected : {u"التفاصيل: السطر رقم 1"_s, u"السطر رقم 45"_s, u"السطر رقم 90"_s,
                                    u"سعاد • مادة"_s, u"التفاصيل: قصيرة"_s})
        EXPECT_TRUE(lines.contains(NorvoPdfArabic::comparable(expected))) << expected.toStdString();
    // Exactly one occurrence: text carried on to another page must not be drawn a second time.
    EXPECT_EQ(lines.count(NorvoPdfArabic::comparable(u"السطر رقم 45"_s)), 1);
}

TEST_F(MonitorPlansTest, FailedReadsLeaveTheProgressIndicator)
{
    for (const bool daily : {true, false}) {
        CapturedLog log;
        // Set up before the page exists, so that its very first read already fails.
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
        // The two page types are unrelated to the conditional operator, so one side is cast to the
        // common base to give the expression a type.
        QWidget *page = daily ? static_cast<QWidget *>(new _MonitorDailyPlansPage(scope()))
                              : new _MonitorStoredPlansPage(scope(), true);
        window->push(page);
        const QString tag = daily ? u"MonitorDailyPlansPage:"_s : u"MonitorStoredPlansPage:"_s;
        // Waits for the page's own log line, not for loaded, because the failure is what this test
        // needs to have happened before it looks at the page.
        ASSERT_TRUE(waitUntil([&] { return log.contains(tag); })) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(findShown(page, daily ? u"monitorDailyPlansBusy"_s : u"monitorStoredPlansBusy"_s));
        EXPECT_FALSE(findShown(page, u"monitorPlanCard"_s));
        // A failed read must not look like an empty result: the supervisor would take it to mean
        // that no plans had been sent.
        EXPECT_FALSE(findShown(page, daily ? u"monitorDailyPlansEmpty"_s : u"monitorStoredPlansEmpty"_s));
        EXPECT_FALSE(findShown(page, u"monitorDailyPlansSchool"_s));
    }
}

} // namespace
