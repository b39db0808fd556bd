// The committee's plan PDFs against the stand-in, three hours east of UTC: the selection of sent
// plans (teachers, units and their plans, a request's plans only, lesson counts, ticking per plan,
// per teacher and all), the document read back as text (one page per plan, its rows and counters,
// fallbacks, a cut long text) and the preview's saving and printing under the day of the press.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "captured_log.h"

#include "follow_up/committee_plan_pdf_selection_page.h"
#include "follow_up/committee_plans_pdf.h"
#include "follow_up/committee_plans_pdf_preview_page.h"
#include "pages/norvo_pdf_pages_view.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_clock.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString kPdfPassword = u"plan-pdf-1"_s;
// These are local midnights in a zone three hours east of UTC, where 21:00 of one day is 00:00 of
// the next. Read as UTC days the period would begin on 28 February and end on 30 March.
const QString kMarchStart = u"2026-02-28T21:00:00.000Z"_s; // 1 March, local
const QString kMarchEnd = u"2026-03-30T21:00:00.000Z"_s;   // 31 March, local

// Describes a teacher's unit with the field names the assignments use. Section fields are left out
// when empty, so a unit without a section has no such key; that is why زينب's two units below
// differ only by grade.
QJsonObject pdfUnit(const QString &subjectId, const QString &subject, const QString &gradeId, const QString &grade,
                    const QString &sectionId, const QString &section, const QString &school = u"s1"_s)
{
    QJsonObject unit{{"schoolId", school}, {"schoolName", school == u"s1"_s ? "مدرسة النور" : "مدرسة بعيدة"},
                     {"subjectId", subjectId}, {"subject", subject}, {"gradeId", gradeId}, {"gradeName", grade}};
    if (!sectionId.isEmpty())
        unit.insert(u"sectionId"_s, sectionId);
    if (!section.isEmpty())
        unit.insert(u"sectionName"_s, section);
    return unit;
}

// Adds the extra fields to a copy of the row. A key present in both takes the extra value, which
// is how pm-b1 gets an empty school name over the one of its unit.
QJsonObject pdfWith(QJsonObject row, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The page's lines as read back, Arabic folded to plain letters.
QStringList pdfLines(const QByteArray &pdf, int page)
{
    // Pages count from 0. The order of lines is the reader's, and callers look lines up by a piece
    // of text and not by position.
    QStringList lines;
    for (const QString &line : NorvoPdfReader(pdf).textLines(page))
        lines << NorvoPdfArabic::comparable(line);
    return lines;
}

// The first line of the page that holds the text; empty when none does.
QString pdfLineWith(const QStringList &lines, const QString &text)
{
    // A plain substring search, so the text has to be specific and written as the folding leaves
    // it. Tests also use an empty result as proof that a row is not printed.
    for (const QString &line : lines) {
        if (line.contains(text))
            return line;
    }
    return {};
}

// The page counter of the foot line: (position, count). The counter shares its line with the
// committee's Arabic name, so the reader may hand its two numbers back in either order; the
// count is the larger one or equal to it.
QPair<int, int> pdfCounter(const QStringList &lines)
{
    const QString foot = pdfLineWith(lines, u"اللجنة الامتحانية - مدارس الدوفران"_s);
    const QRegularExpressionMatch match = QRegularExpression(u"(\\d+) / (\\d+)"_s).match(foot);
    // Without a foot line the text is empty and does not match. The pair of -1 equals no real
    // counter, so the caller's comparison fails and shows it.
    if (!match.hasMatch())
        return {-1, -1};
    const int a = match.captured(1).toInt();
    const int b = match.captured(2).toInt();
    return {qMin(a, b), qMax(a, b)};
}

// Teachers of s1: أحمد with three units of s1 (and one of s2), باسم with one, زينب with two units
// that one plan without grade or section names both, سعاد without units; a teacher of s2 only.
// Monthly plans of requests r1 and r2 and annual plans of two years; أحمد teaches mathematics on
// Sundays (five in March 2026).
class PlanPdfTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Mathematics and science share grade and section, so only the subject can decide which
        // plan or lesson belongs to which unit.
        const QJsonObject math = pdfUnit(u"m"_s, u"رياضيات"_s, u"g4"_s, u"الرابع"_s, u"c2"_s, u"أ"_s);
        const QJsonObject arabic = pdfUnit(u"ar"_s, u"عربي"_s, u"g5"_s, u"الخامس"_s, u"c1"_s, u"ب"_s);
        const QJsonObject science = pdfUnit(u"sc"_s, u"علوم"_s, u"g4"_s, u"الرابع"_s, u"c2"_s, u"أ"_s);
        const QJsonObject far = pdfUnit(u"en"_s, u"انكليزي"_s, u"g4"_s, u"الرابع"_s, u"c9"_s, u"ج"_s, u"s2"_s);
        teacher(u"t-a"_s, u"أحمد علي"_s, {math, arabic, science, far});
        teacher(u"t-b"_s, u"باسم حسن"_s, {pdfUnit(u"m"_s, u"رياضيات"_s, u"g5"_s, u"الخامس"_s, u"c1"_s, u"ب"_s)});
        // Two units of one subject without sections; pm-d1 names the subject but no grade, so it
        // fits both and one plan has to serve two entries.
        teacher(u"t-d"_s, u"زينب كريم"_s,
                {pdfUnit(u"sc"_s, u"علوم"_s, u"g4"_s, u"الرابع"_s, {}, {}),
                 pdfUnit(u"sc"_s, u"علوم"_s, u"g5"_s, u"الخامس"_s, {}, {})});
        teacher(u"t-c"_s, u"سعاد"_s, {});
        // Seeded directly, because the helper puts its teachers in s1. His plan carries r1 as
        // well, so the request alone would not keep him out of the selection; his school does.
        seedUser(u"t-x"_s, {{"uid", "t-x"}, {"role", "teacher"}, {"fullName", "خارجي"}, {"schoolId", "s2"},
                            {"assignments", QJsonArray{far}}});

        const QString monthly = u"teacher_monthly_plans"_s;
        StandIn::seedDocument(monthly, u"pm-a1"_s,
                              pdfWith(math, {{"teacherId", "t-a"}, {"requestId", "r1"}, {"subjectName", "رياضيات"},
                                             {"fromPage", 3}, {"toPage", 9}, {"periodStart", kMarchStart},
                                             {"periodEnd", kMarchEnd}, {"details", "الوحدة الثالثة كاملة"}}));
        // The same unit in another request.
        StandIn::seedDocument(monthly, u"pm-a2"_s,
                              pdfWith(science, {{"teacherId", "t-a"}, {"requestId", "r2"}, {"subjectName", "علوم"},
                                                {"periodStart", kMarchStart}, {"periodEnd", kMarchEnd}}));
        StandIn::seedDocument(monthly, u"pm-a3"_s,
                              pdfWith(arabic, {{"teacherId", "t-a"}, {"requestId", "r2"}, {"subjectName", "عربي"}}));
        // Only a start: no lessons counted, the end printed as "-".
        StandIn::seedDocument(monthly, u"pm-b1"_s,
                              pdfWith(pdfUnit(u"m"_s, u"رياضيات"_s, u"g5"_s, u"الخامس"_s, u"c1"_s, u"ب"_s),
                                      {{"teacherId", "t-b"}, {"requestId", "r1"}, {"pageFrom", "4"}, {"targetPage", 12},
                                       {"periodStart", kMarchStart}, {"schoolName", ""}}));
        StandIn::seedDocument(monthly, u"pm-d1"_s,
                              {{"teacherId", "t-d"}, {"requestId", "r1"}, {"schoolId", "s1"}, {"subjectId", "sc"},
                               {"subjectName", "علوم"}, {"periodStart", kMarchStart}, {"periodEnd", kMarchEnd}});
        StandIn::seedDocument(monthly, u"pm-x1"_s,
                              pdfWith(far, {{"teacherId", "t-x"}, {"requestId", "r1"}}));

        const QString annual = u"teacher_annual_plans"_s;
        // Two annual plans for the same unit, of different years. Just one of them can stand in
        // the selection, and pa-a1, with target page 120, is expected.
        StandIn::seedDocument(annual, u"pa-a1"_s,
                              pdfWith(math, {{"teacherId", "t-a"}, {"subjectName", "رياضيات"},
                                             {"academicYear", "2024-2025"}, {"fromPage", 1}, {"toPage", 120}}));
        StandIn::seedDocument(annual, u"pa-a2"_s,
                              pdfWith(math, {{"teacherId", "t-a"}, {"subjectName", "رياضيات"},
                                             {"academicYear", "2025-2026"}, {"fromPage", 1}, {"toPage", 90}}));
        // No year, no pages and only spaces as details, which drives the fallbacks on the printed
        // page.
        StandIn::seedDocument(annual, u"pa-b1"_s,
                              pdfWith(pdfUnit(u"m"_s, u"رياضيات"_s, u"g5"_s, u"الخامس"_s, u"c1"_s, u"ب"_s),
                                      {{"teacherId", "t-b"}, {"subjectName", "رياضيات"}, {"details", "  "}}));

        // The schedule names subject, grade and section by text and has no ids for them, so
        // lessons are matched through the names. Sundays in March 2026 fall on 1, 8, 15, 22 and
        // 29, which makes 5.
        StandIn::seedDocument(u"schedules"_s, u"sch-a1"_s,
                              {{"ownerId", "t-a"}, {"schoolId", "s1"}, {"schoolName", "مدرسة النور"},
                               {"subject", "رياضيات"}, {"gradeName", "الرابع"}, {"sectionName", "أ"},
                               {"dayName", "الأحد"}, {"timeText", "08:00"}});

        seedAccount(u"pdf.committee"_s, kPdfPassword,
                    {{"role", "examCommittee"}, {"fullName", "لجنة النور"}, {"schoolIds", QJsonArray{"s1"}}});
        seedAccount(u"pdf.monitor"_s, kPdfPassword,
                    {{"role", "monitor"}, {"fullName", "المشرف"}, {"schoolIds", QJsonArray{"s1"}}});

        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        window->show();
        // The application-wide slot gets a pointer to the window owned here. TearDown clears it
        // before the window is destroyed, so it is not left pointing at a deleted navigator.
        NorvoAppNavigator::key() = window.get();
    }

    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    static void teacher(const QString &id, const QString &name, const QList<QJsonObject> &units)
    {
        QJsonArray assignments;
        for (const QJsonObject &unit : units)
            assignments.append(unit);
        seedUser(id, {{"uid", id}, {"role", "teacher"}, {"fullName", name}, {"schoolId", "s1"},
                      {"assignments", assignments}});
    }

    // Signs in, pushes a fresh selection and comes back when it can be tapped. The sign-in must
    // come first, as the reads of the page run under that account. The waits are expectations, so
    // after a timeout the test still goes on with the page returned.
    CommitteePlanPdfSelectionPage *open(const QString &username, CommitteePlanPdfMode mode, QStringList schools,
                                        const QString &requestId)
    {
        signInAs(username, kPdfPassword);
        auto *page = new CommitteePlanPdfSelectionPage(mode, std::move(schools), requestId, u"الخطة الشهرية"_s);
        window->push(page);
        EXPECT_TRUE(waitUntil([page] { return page->isLoaded(); })) << "the selection never loaded";
        // The cards come in with their reveal; taps wait for them.
        EXPECT_TRUE(waitUntil([page] {
            // All cards must be visible and the window's transition over. With no cards the loop
            // passes at once, so the helper also serves the selection without schools.
            for (QWidget *card : page->findChildren<QWidget *>(u"committeePlanPdfTeacher"_s)) {
                if (!card->isVisible())
                    return false;
            }
            return !window_isAnimating(page);
        }));
        return page;
    }

    static bool window_isAnimating(QWidget *page)
    {
        NorvoNavigator *navigator = NorvoNavigator::of(page);
        return navigator && navigator->isAnimating();
    }

    // Waits until the top page has the type T and the transition is over. The cast gives null for
    // a page of another type, so callers check the result before using it.
    template <typename T>
    T *waitForTop()
    {
        T *top = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            top = qobject_cast<T *>(window->top());
            return top && !window->isAnimating();
        }));
        return top;
    }

    static QWidget *card(QWidget *page, const QString &uid)
    {
        for (QWidget *c : page->findChildren<QWidget *>(u"committeePlanPdfTeacher"_s)) {
            if (c->property("teacherUid").toString() == uid)
                return c;
        }
        return nullptr;
    }

    // The index counts the plan boxes of one card from 0 in the order findChildren returns them.
    // An unknown teacher or an index past the end gives null.
    static QCheckBox *planBox(QWidget *page, const QString &uid, int index)
    {
        QWidget *c = card(page, uid);
        if (!c)
            return nullptr;
        const QList<QCheckBox *> boxes = c->findChildren<QCheckBox *>(u"committeePlanPdfPlanCheck"_s);
        return index < boxes.size() ? boxes.at(index) : nullptr;
    }

    // Null has two meanings: no card for the teacher, or a card without a box, as for سعاد, who
    // has no plan to tick.
    static QCheckBox *teacherBox(QWidget *page, const QString &uid)
    {
        QWidget *c = card(page, uid);
        return c ? c->findChild<QCheckBox *>(u"committeePlanPdfTeacherCheck"_s) : nullptr;
    }

    // Opens the teacher's card so that its lines can be tapped.
    static void expand(QWidget *page, const QString &uid)
    {
        // The card is expected to be closed, as the tap on its header has to open it. A failed
        // assertion leaves only this helper, and the test that called it runs on.
        QWidget *c = card(page, uid);
        ASSERT_TRUE(c) << uid.toStdString();
        tap(c->findChild<QWidget *>(u"committeePlanPdfTeacherHeader"_s));
        ASSERT_TRUE(c->findChild<QWidget *>(u"committeePlanPdfTeacherBody"_s)->isVisible());
    }

    static QString text(QWidget *page, const QString &name)
    {
        auto *button = page->findChild<QAbstractButton *>(name);
        if (button)
            return button->text();
        auto *label = page->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // Declared before the window and so destroyed after it: the fixed zone is in force for as long
    // as pages can turn stored UTC texts into days.
    FixedTimeZone zone;
    AppLook look;
    std::unique_ptr<NorvoNavigator> window;
};

// A flat copy of one entry for comparison. For a unit with a plan the key is the plan's id;
// without one it is made of teacher, school, subject, grade and section ids joined by bars.
struct ShownEntry
{
    QString key;
    bool hasPlan;
    int lessons;
    friend bool operator==(const ShownEntry &, const ShownEntry &) = default;
    friend void PrintTo(const ShownEntry &e, std::ostream *os)
    {
        *os << e.key.toStdString() << (e.hasPlan ? " plan " : " none ") << e.lessons;
    }
};

// Order and entries come from the page's data, the subtitle and the box from the card on screen,
// so one comparison covers both. A failure prints the number of entries and not the entries
// themselves.
struct ShownRow
{
    QString uid;
    QString subtitle;
    QList<ShownEntry> entries;
    bool teacherBox;
    friend bool operator==(const ShownRow &, const ShownRow &) = default;
    friend void PrintTo(const ShownRow &r, std::ostream *os)
    {
        *os << r.uid.toStdString() << " | " << r.subtitle.toStdString() << " | " << r.entries.size() << " entries"
            << (r.teacherBox ? " box" : "");
    }
};

QList<ShownRow> shownRows(CommitteePlanPdfSelectionPage *page)
{
    QList<ShownRow> out;
    for (const _TeacherPlanSelectionRow &row : page->rows()) {
        ShownRow shown{row.teacherUid, {}, {}, false};
        // Looks up the card inside the condition and runs the block only if there is one. A row
        // without a card keeps an empty subtitle and no box, which then shows up as a difference.
        if (QWidget *c = [&]() -> QWidget * {
                for (QWidget *w : page->findChildren<QWidget *>(u"committeePlanPdfTeacher"_s))
                    if (w->property("teacherUid").toString() == row.teacherUid)
                        return w;
                return nullptr;
            }()) {
            shown.subtitle = c->findChild<QLabel *>(u"committeePlanPdfTeacherStatus"_s)->text();
            shown.teacherBox = c->findChild<QCheckBox *>(u"committeePlanPdfTeacherCheck"_s) != nullptr;
        }
        for (const _PlanSelectionEntry &entry : row.entries)
            shown.entries.append({entry.key, entry.plan.has_value(), entry.lessonCount});
        out.append(shown);
    }
    return out;
}

TEST_F(PlanPdfTest, PlanPdfSelectionListsEveryUnitWithThePlanOfTheRequestOnly)
{
    CommitteePlanPdfSelectionPage *page = open(u"pdf.committee"_s, CommitteePlanPdfMode::monthly, {u"s1"_s}, u"r1"_s);
    EXPECT_EQ(text(page, u"committeePlanPdfTitle"_s), u"اختيار الخطط الشهرية للطباعة"_s);
    // The rows follow the teachers' names. أحمد has three units in s1, of which r1 brought only
    // mathematics, so 1 of 3. pm-b1 has no end date and gets 0 lessons; pm-d1 has a full period
    // but no schedule. سعاد reads 0 of 0 and not sent, without a box, and the teacher of s2 is
    // absent.
    const QList<ShownRow> expected{
        // Units by label; science and Arabic were sent only for r2; the s2 unit is not listed.
        {u"t-a"_s, u"غير مكتمل • 1 من 3"_s,
         {{u"pm-a1"_s, true, 5}, {u"t-a|s1|ar|g5|c1"_s, false, 0}, {u"t-a|s1|sc|g4|c2"_s, false, 0}}, true},
        {u"t-b"_s, u"مكتمل • 1 من 1"_s, {{u"pm-b1"_s, true, 0}}, true},
        // One plan names both units: they share its key.
        {u"t-d"_s, u"مكتمل • 2 من 2"_s, {{u"pm-d1"_s, true, 0}, {u"pm-d1"_s, true, 0}}, true},
        {u"t-c"_s, u"غير مرسل • 0 من 0"_s, {}, false},
    };
    EXPECT_EQ(shownRows(page), expected);

    expand(page, u"t-a"_s);
    QWidget *teacherCard = card(page, u"t-a"_s);
    const QList<QWidget *> planLines = teacherCard->findChildren<QWidget *>(u"committeePlanPdfPlanLine"_s);
    const QList<QWidget *> missingLines = teacherCard->findChildren<QWidget *>(u"committeePlanPdfMissingLine"_s);
    ASSERT_EQ(planLines.size(), 1);
    ASSERT_EQ(missingLines.size(), 2);
    EXPECT_EQ(planLines.first()->findChild<QLabel *>(u"committeePlanPdfLineSubtitle"_s)->text(),
              u"مرسلة • من صفحة 3 إلى صفحة 9 • 5 حصة"_s);
    EXPECT_EQ(planLines.first()->findChild<QLabel *>(u"committeePlanPdfLineTitle"_s)->text(),
              u"مدرسة النور • رياضيات • الرابع • شعبة أ"_s);
    // The lines without a plan stay in the card, disabled, so that a unit not sent is seen and
    // cannot be ticked.
    EXPECT_FALSE(missingLines.first()->isEnabled());
    EXPECT_EQ(missingLines.first()->findChild<QLabel *>(u"committeePlanPdfLineSubtitle"_s)->text(),
              u"لم تُرسل هذه الخطة"_s);
    EXPECT_EQ(missingLines.first()->findChild<QLabel *>(u"committeePlanPdfLineChip"_s)->text(), u"غير مرسلة"_s);
    saveScreenshot(window.get(), u"plan_pdf_selection"_s);
}

// The supervisor's monthly plans come without a request: the first plan of a unit from any
// request counts, and the lessons are counted from the supervisor's reads too.
TEST_F(PlanPdfTest, PlanPdfSupervisorMonthlySelectionTakesPlansOfEveryRequest)
{
    CommitteePlanPdfSelectionPage *page = open(u"pdf.monitor"_s, CommitteePlanPdfMode::monthly, {u"s1"_s}, {});
    ASSERT_FALSE(shownRows(page).isEmpty());
    // All three units of s1 are now sent, pm-a2 and pm-a3 coming from r2. The order is by unit
    // label, so عربي with pm-a3 stands before علوم with pm-a2. Only mathematics has a schedule, so
    // only it has lessons, though pm-a2 covers the same period.
    const ShownRow expected{u"t-a"_s, u"مكتمل • 3 من 3"_s,
                            {{u"pm-a1"_s, true, 5}, {u"pm-a3"_s, true, 0}, {u"pm-a2"_s, true, 0}}, true};
    EXPECT_EQ(shownRows(page).first(), expected);
}

TEST_F(PlanPdfTest, PlanPdfSelectionTicksPerPlanPerTeacherAndAll)
{
    CommitteePlanPdfSelectionPage *page = open(u"pdf.committee"_s, CommitteePlanPdfMode::monthly, {u"s1"_s}, u"r1"_s);
    auto *selectAll = page->findChild<QPushButton *>(u"committeePlanPdfSelectAll"_s);
    auto *preview = page->findChild<QPushButton *>(u"committeePlanPdfPreview"_s);
    ASSERT_TRUE(selectAll && preview);
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_EQ(selectAll->text(), u"تحديد كل الخطط المرسلة"_s);
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_EQ(preview->text(), u"معاينة PDF (0)"_s);

    // One plan of a teacher whose only plan it is ticks the teacher too.
    expand(page, u"t-b"_s);
    tapCheckBox(planBox(page, u"t-b"_s, 0));
    EXPECT_EQ(page->selectedKeys(), QStringList{u"pm-b1"_s});
    EXPECT_TRUE(teacherBox(page, u"t-b"_s)->isChecked());
    EXPECT_EQ(text(page, u"committeePlanPdfSelectedCount"_s), u"1"_s);
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_EQ(preview->text(), u"معاينة PDF (1)"_s);

    // Two units on one plan: ticking one line ticks both, and unticking one unticks the teacher.
    expand(page, u"t-d"_s);
    tapCheckBox(planBox(page, u"t-d"_s, 0));
    // The selection holds plan keys, not lines. Both lines carry pm-d1, so they change together,
    // and the teacher's box follows.
    EXPECT_TRUE(planBox(page, u"t-d"_s, 1)->isChecked());
    EXPECT_TRUE(teacherBox(page, u"t-d"_s)->isChecked());
    tapCheckBox(planBox(page, u"t-d"_s, 1));
    EXPECT_FALSE(planBox(page, u"t-d"_s, 0)->isChecked());
    EXPECT_FALSE(teacherBox(page, u"t-d"_s)->isChecked());

    // A teacher's box takes every plan of the row, and gives them back.
    tapCheckBox(teacherBox(page, u"t-a"_s));
    // pm-b1 was ticked first but comes second: the keys do not follow the order of the taps.
    EXPECT_EQ(page->selectedKeys(), (QStringList{u"pm-a1"_s, u"pm-b1"_s}));
    tapCheckBox(teacherBox(page, u"t-d"_s));
    // Every distinct plan is ticked, though four entries have one: the button offers to clear.
    EXPECT_EQ(page->selectedKeys(), (QStringList{u"pm-a1"_s, u"pm-b1"_s, u"pm-d1"_s}));
    EXPECT_EQ(selectAll->text(), u"إلغاء تحديد الكل"_s);
    EXPECT_EQ(preview->text(), u"معاينة PDF (3)"_s);
    tapCheckBox(teacherBox(page, u"t-a"_s));
    EXPECT_EQ(page->selectedKeys(), (QStringList{u"pm-b1"_s, u"pm-d1"_s}));
    EXPECT_EQ(selectAll->text(), u"تحديد كل الخطط المرسلة"_s);

    // From part of the plans the first press takes all of them, the second clears.
    tap(selectAll);
    // Only pm-b1 and pm-d1 were ticked before this press, so the button adds what is missing and
    // does not invert the choice.
    EXPECT_EQ(page->selectedKeys(), (QStringList{u"pm-a1"_s, u"pm-b1"_s, u"pm-d1"_s}));
    EXPECT_TRUE(teacherBox(page, u"t-a"_s)->isChecked());
    EXPECT_EQ(selectAll->text(), u"إلغاء تحديد الكل"_s);
    tap(selectAll);
    EXPECT_TRUE(page->selectedKeys().isEmpty());
    EXPECT_FALSE(teacherBox(page, u"t-d"_s)->isChecked());
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_EQ(text(page, u"committeePlanPdfSelectedCount"_s), u"0"_s);
}

TEST_F(PlanPdfTest, PlanPdfSelectionWithoutSchoolsShowsOnlyTheHeaderAndADisabledSelectAll)
{
    // No schools is a finished load with no rows, unlike a failed read: open() still sees the page
    // as loaded.
    CommitteePlanPdfSelectionPage *page = open(u"pdf.committee"_s, CommitteePlanPdfMode::annual, {}, {});
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(page->findChildren<QWidget *>(u"committeePlanPdfTeacher"_s).isEmpty());
    EXPECT_EQ(text(page, u"committeePlanPdfSelectedCount"_s), u"0"_s);
    EXPECT_FALSE(page->findChild<QPushButton *>(u"committeePlanPdfSelectAll"_s)->isEnabled());
    EXPECT_FALSE(page->findChild<QPushButton *>(u"committeePlanPdfPreview"_s)->isEnabled());
}

TEST_F(PlanPdfTest, PlanPdfSelectionFailedReadKeepsTheProgressAndNoPreview)
{
    signInAs(u"pdf.committee"_s, kPdfPassword);
    CapturedLog log;
    // Armed after the sign-in, so that the failures are left for the page's own reads, and with a
    // count well above one so that a second read fails too.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500);
    auto *page = new CommitteePlanPdfSelectionPage(CommitteePlanPdfMode::monthly, {u"s1"_s}, u"r1"_s, u"x"_s);
    window->push(page);
    // isLoaded stays false after a failed read and cannot be waited for, so the end is taken from
    // the log line. The capture is set up before the push, since the line could otherwise be
    // written too early to be caught.
    ASSERT_TRUE(waitUntil([&log] { return log.contains(u"CommitteePlanPdfSelectionPage:"_s); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isLoaded());
    EXPECT_TRUE(findShown<QWidget>(page, u"committeePlanPdfLoading"_s));
    EXPECT_FALSE(page->findChild<QPushButton *>(u"committeePlanPdfPreview"_s)->isEnabled());
}

// The supervisor's stored plans open the annual selection: plans of every year count and the
// first one of a unit is taken; the preview prints one page per ticked plan.
TEST_F(PlanPdfTest, PlanPdfSupervisorPrintsTheChosenAnnualPlansOnePageEach)
{
    CommitteePlanPdfSelectionPage *page = open(u"pdf.monitor"_s, CommitteePlanPdfMode::annual, {u"s1"_s}, {});
    ASSERT_EQ(page->rows().size(), 4);
    // The first plan found for the unit wins: pa-a1 with page 120, not pa-a2 with page 90. The
    // other two s1 units have no annual plan, hence incomplete; the line has no lesson part, which
    // belongs to monthly plans.
    EXPECT_EQ(page->rows().at(0).entries.at(0).key, u"pa-a1"_s);
    EXPECT_EQ(page->rows().at(0).status, _PdfTeacherStatus::incomplete);
    expand(page, u"t-a"_s);
    EXPECT_EQ(card(page, u"t-a"_s)
                  ->findChild<QWidget *>(u"committeePlanPdfPlanLine"_s)
                  ->findChild<QLabel *>(u"committeePlanPdfLineSubtitle"_s)
                  ->text(),
              u"مرسلة • من صفحة 1 إلى صفحة 120"_s);

    tap(page->findChild<QPushButton *>(u"committeePlanPdfSelectAll"_s));
    tap(page->findChild<QPushButton *>(u"committeePlanPdfPreview"_s));
    auto *preview = waitForTop<CommitteePlansPdfPreviewPage>();
    ASSERT_TRUE(preview);
    // The heading is made from the title handed to the selection, here الخطة الشهرية, although the
    // mode is annual. The printed page names its kind by the mode, as checked further down.
    EXPECT_EQ(text(preview, u"committeePlansPdfPreviewTitle"_s), u"معاينة الخطة الشهرية"_s);
    ASSERT_TRUE(waitUntil([preview] { return preview->isBuilt(); }));
    const QByteArray pdf = preview->pdfBytes();
    auto *view = preview->findChild<NorvoPdfPagesView *>(u"committeePlansPdfPages"_s);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pageCount(), 2);
    EXPECT_FALSE(findShown<QWidget>(preview, u"committeePlansPdfLoading"_s));

    const QStringList first = pdfLines(pdf, 0);
    EXPECT_TRUE(pdfLineWith(first, u"اسم المدرس"_s).contains(u"أحمد علي"_s));
    EXPECT_TRUE(pdfLineWith(first, u"السنة الدراسية"_s).contains(u"2024-2025"_s));
    EXPECT_TRUE(pdfLineWith(first, u"الصفحات المستهدفة"_s).contains(u"من صفحة 1 إلى صفحة 120"_s));
    EXPECT_FALSE(pdfLineWith(first, u"الخطة السنوية"_s).isEmpty());
    // Period and lesson rows belong to the monthly document; an empty result means that no line
    // has the text.
    EXPECT_TRUE(pdfLineWith(first, u"فترة الخطة"_s).isEmpty());
    EXPECT_TRUE(pdfLineWith(first, u"عدد الحصص"_s).isEmpty());
    EXPECT_EQ(pdfCounter(first), (QPair<int, int>(1, 2)));
    const QStringList second = pdfLines(pdf, 1);
    EXPECT_TRUE(pdfLineWith(second, u"اسم المدرس"_s).contains(u"باسم حسن"_s));
    // pa-b1 has no year and blank details: the year row prints a dash and the details area its
    // fixed sentence.
    EXPECT_TRUE(pdfLineWith(second, u"السنة الدراسية"_s).contains(u"-"_s));
    EXPECT_FALSE(pdfLineWith(second, u"لا توجد تفاصيل إضافية."_s).isEmpty());
    EXPECT_EQ(pdfCounter(second), (QPair<int, int>(2, 2)));

    // Back on the selection, the choice is still there.
    window->pop();
    // The same page object is on top again, so its selection was kept in it and not built anew.
    ASSERT_EQ(waitForTop<CommitteePlanPdfSelectionPage>(), page);
    EXPECT_EQ(page->selectedKeys(), (QStringList{u"pa-a1"_s, u"pa-b1"_s}));
}

TEST_F(PlanPdfTest, PlanPdfMonthlyDocumentHasAPagePerEntryWithCountersAndPeriods)
{
    CommitteePlanPdfSelectionPage *page = open(u"pdf.committee"_s, CommitteePlanPdfMode::monthly, {u"s1"_s}, u"r1"_s);
    tap(page->findChild<QPushButton *>(u"committeePlanPdfSelectAll"_s));
    tap(page->findChild<QPushButton *>(u"committeePlanPdfPreview"_s));
    auto *preview = waitForTop<CommitteePlansPdfPreviewPage>();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(waitUntil([preview] { return preview->isBuilt(); }));
    const QByteArray pdf = preview->pdfBytes();
    NorvoPdfReader reader(pdf);
    // The shared plan gives a page for each of its two units.
    ASSERT_EQ(reader.pageCount(), 4);
    // Pages follow the rows of the selection: pm-a1, pm-b1, then pm-d1 once for each of زينب's
    // units.
    const QStringList teachers{u"أحمد علي"_s, u"باسم حسن"_s, u"زينب كريم"_s, u"زينب كريم"_s};
    for (int i = 0; i < 4; ++i) {
        const QStringList lines = pdfLines(pdf, i);
        // A4 in points is about 595.3 by 841.9, so one point of tolerance covers the rounding.
        EXPECT_NEAR(reader.pageSize(i).width(), 595, 1);
        EXPECT_NEAR(reader.pageSize(i).height(), 842, 1);
        // The label stands at the right of its value: read right to left it comes first.
        EXPECT_TRUE(pdfLineWith(lines, u"اسم المدرس"_s).startsWith(u"اسم المدرس "_s + teachers.at(i)))
            << pdfLineWith(lines, u"اسم المدرس"_s).toStdString();
        EXPECT_EQ(pdfCounter(lines), (QPair<int, int>(i + 1, 4))) << i;
        EXPECT_FALSE(pdfLineWith(lines, u"الخطة الشهرية"_s).isEmpty());
        EXPECT_FALSE(pdfLineWith(lines, u"اللجنة الامتحانية - مدارس الدوفران"_s).isEmpty());
        EXPECT_TRUE(pdfLineWith(lines, u"السنة الدراسية"_s).isEmpty());
    }
    const QStringList first = pdfLines(pdf, 0);
    EXPECT_TRUE(pdfLineWith(first, u"عدد الحصص ضمن الفترة"_s).contains(u"5 حصة"_s));
    EXPECT_TRUE(pdfLineWith(first, u"فترة الخطة"_s).contains(u"01/03/2026"_s));
    EXPECT_TRUE(pdfLineWith(first, u"فترة الخطة"_s).contains(u"31/03/2026"_s));
    EXPECT_FALSE(pdfLineWith(first, u"الوحدة الثالثة كاملة"_s).isEmpty());
    const QStringList second = pdfLines(pdf, 1);
    // An empty school name of the plan prints "-" and does not fall back to the unit's.
    EXPECT_TRUE(pdfLineWith(second, u"مدرسة النور"_s).isEmpty());
    // The plan stores these as pageFrom, a text, and targetPage, a number: other names and types
    // than fromPage and toPage on pm-a1 are read as well.
    EXPECT_TRUE(pdfLineWith(second, u"الصفحات المستهدفة"_s).contains(u"من صفحة 4 إلى صفحة 12"_s));
    EXPECT_TRUE(pdfLineWith(second, u"عدد الحصص ضمن الفترة"_s).contains(u"0 حصة"_s));
    // The shared plan's pages take their grade from each unit, in unit order.
    EXPECT_TRUE(pdfLineWith(pdfLines(pdf, 2), u"الصف "_s).contains(u"الخامس"_s));
    // The space after الصف keeps the search from stopping at الصفحات المستهدفة. The units were
    // seeded with الرابع first, yet الخامس is printed first, because entries are sorted by label.
    EXPECT_TRUE(pdfLineWith(pdfLines(pdf, 3), u"الصف "_s).contains(u"الرابع"_s));
}

// --- The document and its rows, without the backend.

struct InfoRowsCase
{
    // One item and the full list of rows it should print, in print order. The lesson count gets a
    // row in the monthly mode alone.
    const char *name;
    CommitteePlanPdfMode mode;
    QVariantMap plan;
    QVariantMap unit;
    int lessons;
    QList<QPair<QString, QString>> rows;
};

class PlanPdfInfoRows : public ::testing::TestWithParam<InfoRowsCase>
{
protected:
    FixedTimeZone zone;
};

TEST_P(PlanPdfInfoRows, ReadThePlanThenTheUnitAndPrintADashForBlanks)
{
    // The unit comes before the plan here, and both are plain maps, so exchanging them would
    // compile and only change which values win.
    const _PlanPdfItem item{u"أحمد علي"_s, GetParam().unit, GetParam().plan, GetParam().lessons};
    EXPECT_EQ(CommitteePlansPdf::infoRows(GetParam().mode, item), GetParam().rows);
}

// Holds different texts for subject and subjectName, so the result shows which of the two was
// read.
const QVariantMap kInfoUnit{{u"schoolName"_s, u"مدرسة الوحدة"_s}, {u"subject"_s, u"مادة الوحدة"_s},
                            {u"subjectName"_s, u"اسم مادة الوحدة"_s}, {u"gradeName"_s, u"صف الوحدة"_s},
                            {u"sectionName"_s, u"ج"_s}};

// A value is looked for on the plan, then on the unit. An empty or blank text on the plan counts
// as found and prints a dash; a null gradeName counts as absent and gives صف الوحدة. The start
// page falls back to 1, also for the unreadable x, and the end page to 0. Dates fail one by one: a
// missing end gives 01/03/2026 - - and an unreadable start - - 31/03/2026.
INSTANTIATE_TEST_SUITE_P(
    Fields, PlanPdfInfoRows,
    ::testing::Values(
        InfoRowsCase{"AnnualFromThePlan", CommitteePlanPdfMode::annual,
                     {{u"schoolName"_s, u"مدرسة الخطة"_s}, {u"subjectName"_s, u"علوم"_s}, {u"gradeName"_s, u"الرابع"_s},
                      {u"sectionName"_s, u"أ"_s}, {u"academicYear"_s, u"2025-2026"_s}, {u"pageFrom"_s, u"7"_s},
                      {u"pageTo"_s, 30}},
                     kInfoUnit, 0,
                     {{u"اسم المدرس"_s, u"أحمد علي"_s}, {u"المدرسة"_s, u"مدرسة الخطة"_s}, {u"المادة"_s, u"علوم"_s},
                      {u"الصف"_s, u"الرابع"_s}, {u"الشعبة"_s, u"أ"_s}, {u"السنة الدراسية"_s, u"2025-2026"_s},
                      {u"الصفحات المستهدفة"_s, u"من صفحة 7 إلى صفحة 30"_s}}},
        // Absent fields fall back to the unit (subject before subjectName); no pages: 1 and 0.
        InfoRowsCase{"AnnualFromTheUnit", CommitteePlanPdfMode::annual, {}, kInfoUnit, 0,
                     {{u"اسم المدرس"_s, u"أحمد علي"_s}, {u"المدرسة"_s, u"مدرسة الوحدة"_s},
                      {u"المادة"_s, u"مادة الوحدة"_s}, {u"الصف"_s, u"صف الوحدة"_s}, {u"الشعبة"_s, u"ج"_s},
                      {u"السنة الدراسية"_s, u"-"_s}, {u"الصفحات المستهدفة"_s, u"من صفحة 1 إلى صفحة 0"_s}}},
        // Present but blank: "-", never the unit's value; nothing anywhere: "-".
        InfoRowsCase{"MonthlyBlanksAndMissingEnd", CommitteePlanPdfMode::monthly,
                     {{u"schoolName"_s, u""_s}, {u"subjectName"_s, u"  "_s}, {u"gradeName"_s, QVariant()},
                      {u"periodStart"_s, u"2026-02-28T21:00:00.000Z"_s}, {u"fromPage"_s, u"x"_s},
                      {u"toPage"_s, 9}},
                     {{u"gradeName"_s, u"صف الوحدة"_s}}, 12,
                     {{u"اسم المدرس"_s, u"أحمد علي"_s}, {u"المدرسة"_s, u"-"_s}, {u"المادة"_s, u"-"_s},
                      {u"الصف"_s, u"صف الوحدة"_s}, {u"الشعبة"_s, u"-"_s},
                      {u"فترة الخطة"_s, u"01/03/2026 - -"_s}, {u"الصفحات المستهدفة"_s, u"من صفحة 1 إلى صفحة 9"_s},
                      {u"عدد الحصص ضمن الفترة"_s, u"12 حصة"_s}}},
        InfoRowsCase{"MonthlyUnreadablePeriod", CommitteePlanPdfMode::monthly,
                     {{u"periodStart"_s, u"غير معروف"_s}, {u"periodEnd"_s, u"2026-03-30T21:00:00.000Z"_s}}, {}, 0,
                     {{u"اسم المدرس"_s, u"أحمد علي"_s}, {u"المدرسة"_s, u"-"_s}, {u"المادة"_s, u"-"_s},
                      {u"الصف"_s, u"-"_s}, {u"الشعبة"_s, u"-"_s}, {u"فترة الخطة"_s, u"- - 31/03/2026"_s},
                      {u"الصفحات المستهدفة"_s, u"من صفحة 1 إلى صفحة 0"_s}, {u"عدد الحصص ضمن الفترة"_s, u"0 حصة"_s}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct FileNameCase
{
    CommitteePlanPdfMode mode;
    QDate day;
    QString name;
};

class PlanPdfFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(PlanPdfFileName, NamesTheModeAndThePaddedDay)
{
    EXPECT_EQ(CommitteePlansPdf::fileName(GetParam().mode, GetParam().day), GetParam().name);
}

// 5 March needs zeros in month and day and gives 20250305; 31 December needs none.
INSTANTIATE_TEST_SUITE_P(
    Days, PlanPdfFileName,
    ::testing::Values(FileNameCase{CommitteePlanPdfMode::monthly, QDate(2025, 3, 5), u"al_dovrane_monthly_plans_20250305.pdf"_s},
                      FileNameCase{CommitteePlanPdfMode::annual, QDate(2026, 12, 31), u"al_dovrane_annual_plans_20261231.pdf"_s}));

TEST(PlanPdfDocument, TooLongDetailsAreCutOnTheirOwnPage)
{
    QString details;
    // Four hundred numbered sentences, far more than one page holds, with a closing phrase that
    // can only be read back if nothing was cut.
    for (int i = 1; i <= 400; ++i)
        details += u"درس رقم "_s + QString::number(i) + u" من الوحدة مع تمارين وواجبات. "_s;
    details += u"خاتمة الخطة"_s;
    const QList<_PlanPdfItem> items{
        {u"أحمد علي"_s, {}, {{u"details"_s, details}, {u"subjectName"_s, u"علوم"_s}}, 0},
        {u"باسم حسن"_s, {}, {{u"details"_s, u"قصيرة"_s}}, 0},
    };
    const QByteArray pdf = CommitteePlansPdf::build(CommitteePlanPdfMode::annual, items, u"الخطط"_s);
    NorvoPdfReader reader(pdf);
    ASSERT_EQ(reader.pageCount(), 2);
    const QStringList first = pdfLines(pdf, 0);
    // The space after the 1 keeps numbers such as 10 or 100 from matching.
    EXPECT_FALSE(pdfLineWith(first, u"درس رقم 1 "_s).isEmpty());
    EXPECT_TRUE(pdfLineWith(first, u"خاتمة الخطة"_s).isEmpty());
    EXPECT_FALSE(pdfLineWith(first, u"..."_s).isEmpty());
    // The foot stays on the page under the cut text.
    EXPECT_EQ(pdfCounter(first), (QPair<int, int>(1, 2)));
    EXPECT_FALSE(pdfLineWith(pdfLines(pdf, 1), u"قصيرة"_s).isEmpty());
    EXPECT_TRUE(pdfLineWith(pdfLines(pdf, 1), u"..."_s).isEmpty());
}

// --- The preview's saving and printing.

// A private Downloads folder; opened files, shares and print jobs are caught; the clock is fixed.
class PlanPdfPreview : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(home.isValid());
        // qgetenv gives an empty value both for an unset variable and for an empty one, so whether
        // it was set is remembered apart; TearDown then restores or removes it.
        hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        savedProfile = qgetenv("USERPROFILE");
        // USERPROFILE is the home folder on Windows, so a saved file lands in the temporary
        // folder, where Downloads is created at once as its target.
        qputenv("USERPROFILE", home.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(downloads()));
        // openSucceeds is read at the moment of the call, so a test can still change it after
        // SetUp. A false answer stands for a file that could not be opened.
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return openSucceeds;
        });
        // Sharing and printing hand over bytes and name, which the tests compare with the page's
        // own bytes. The two handlers refer to this fixture, so TearDown takes them out again.
        NorvoPdfArchive::setShareHandler([this](QByteArray bytes, QString name) -> QCoro::Task<std::optional<QString>> {
            shared.append({bytes, name});
            co_return std::nullopt;
        });
        NorvoPdfOutput::setPrintHandler([this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
            printed.append({bytes, name});
            co_return true;
        });
        setDay(QDate(2025, 3, 5));
    }

    void TearDown() override
    {
        // The clock source is global: the fixed one must go, or later tests would see the fixed
        // day.
        NorvoClock::setSource({});
        NorvoPdfArchive::setShareHandler(nullptr);
        NorvoPdfOutput::setPrintHandler(nullptr);
        if (hadProfile)
            qputenv("USERPROFILE", savedProfile);
        else
            qunsetenv("USERPROFILE");
        UiTest::TearDown();
    }

    static void setDay(const QDate &day)
    {
        // Ten in the morning, well away from midnight: 07:00 UTC in the fixed zone, the same date
        // either way. The clock takes microseconds, hence the factor 1000.
        const qint64 micros = QDateTime(day, QTime(10, 0)).toMSecsSinceEpoch() * 1000;
        NorvoClock::setSource([micros] { return micros; });
    }

    QString downloads() const { return home.filePath(u"Downloads"_s); }

    // The page stands alone, without navigator or sign-in, and takes its items as maps. It is
    // owned by the test and gone before TearDown removes the handlers it may call.
    std::unique_ptr<CommitteePlansPdfPreviewPage> open()
    {
        const _PlanPdfItem item{u"أحمد علي"_s, {}, {{u"subjectName"_s, u"علوم"_s}, {u"details"_s, u"خطة"_s}}, 3};
        auto page = std::make_unique<CommitteePlansPdfPreviewPage>(CommitteePlanPdfMode::monthly,
                                                                   QList<QVariantMap>{item.toMap()}, u"الخطط"_s);
        page->resize(800, 900);
        page->show();
        return page;
    }

    FixedTimeZone zone;
    QTemporaryDir home;
    bool hadProfile = false;
    QByteArray savedProfile;
    bool openSucceeds = true;
    QStringList opened;
    QList<QPair<QByteArray, QString>> shared;
    QList<QPair<QByteArray, QString>> printed;
};

TEST_F(PlanPdfPreview, PlanPdfSavePressedBeforeTheBuildWaitsAndNamesTheDayOfThePress)
{
    auto page = open();
    // The build is not finished when the constructor returns, so right after opening there are no
    // bytes yet; the press below has to wait for them.
    EXPECT_FALSE(page->isBuilt());
    // Opened on the 5th, saved on the 6th.
    setDay(QDate(2025, 3, 6));
    page->findChild<QAbstractButton *>(u"committeePlansPdfSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    const QString path = QDir(downloads()).filePath(u"al_dovrane_monthly_plans_20250306.pdf"_s);
    EXPECT_EQ(opened, QStringList{path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), page->pdfBytes());
    // Sharing is the way out when opening fails; it stays unused here because the handler reported
    // success.
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(page->findChild<QAbstractButton *>(u"committeePlansPdfSave"_s)->toolTip(), u"تحميل / حفظ PDF"_s);
}

TEST_F(PlanPdfPreview, PlanPdfSaveWithoutAPathSharesTheSameBytesAndName)
{
    openSucceeds = false;
    auto page = open();
    ASSERT_TRUE(waitUntil([&] { return page->isBuilt(); }));
    page->findChild<QAbstractButton *>(u"committeePlansPdfSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !shared.isEmpty(); }));
    EXPECT_EQ(shared.first().first, page->pdfBytes());
    EXPECT_EQ(shared.first().second, u"al_dovrane_monthly_plans_20250305.pdf"_s);
}

TEST_F(PlanPdfPreview, PlanPdfPrintHandsTheBuiltBytesUnderTheFileName)
{
    auto page = open();
    ASSERT_TRUE(waitUntil([&] { return page->isBuilt(); }));
    EXPECT_EQ(NorvoPdfReader(page->pdfBytes()).pageCount(), 1);
    auto *print = page->findChild<QAbstractButton *>(u"committeePlansPdfPrint"_s);
    EXPECT_EQ(print->toolTip(), u"طباعة"_s);
    print->click();
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(printed.first().first, page->pdfBytes());
    EXPECT_EQ(printed.first().second, u"al_dovrane_monthly_plans_20250305.pdf"_s);
    // Printing goes through the handler alone and leaves no file behind.
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}

} // namespace
