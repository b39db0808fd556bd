// The students' exam grades page against the stand-in, signed in as a real committee and, read-only,
// as a real supervisor and manager: the year choices at their boundary, which grades, sections and
// students it offers, the cards it draws, single mode, printing, and a students read that fails.
// Also the on-screen result card on its own.
#include "exam_results_fixture.h"

#include "exam_results/exam_committee_student_grades_page.h"
#include "exam_results/exam_decision_panel.h"
#include "exam_results/exam_decision_service.h"
#include "exam_results/exam_grade_values.h"
#include "exam_results/exam_result_cards_preview_page.h"
#include "exam_results/exam_student_result_card.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <memory>

namespace {

// These texts serve both as seeded field values and as the entries picked by text in the grade
// box, so a test names a grade exactly as it was seeded.
const QString kGradesFourth = u"الرابع"_s;
const QString kGradesFifth = u"الخامس"_s;

// Turns a UTC moment into microseconds since the epoch, the unit in which the clock source below
// answers. Qt gives milliseconds, so one second past the epoch is 1000 and becomes 1000000.
qint64 gradesPageMicros(const QDateTime &utc)
{
    return utc.toMSecsSinceEpoch() * 1000;
}

// Seeds one school, shows a navigator and drives the page through its named widgets. A test seeds
// its students, signs in, calls open, then chooseSection, then waitForCards, and reads the cards
// through cardOf. Navigator depths are fixed by this setup: 1 is the empty base, 2 the grades
// page, 3 a print preview.
class ExamGradesPageTest : public ExamResultsTest
{
protected:
    // The fifth grade is seeded before the fourth and section ب before أ, so the lists the tests
    // expect cannot come from seeding order alone. The odd records are there to be left out or
    // merged.
    void SetUp() override
    {
        ExamResultsTest::SetUp();
        StandIn::seedDocument(u"grades"_s, u"g5"_s, {{"schoolId", "s1"}, {"name", kGradesFifth}});
        StandIn::seedDocument(u"grades"_s, u"g4"_s, {{"schoolId", "s1"}, {"name", kGradesFourth}});
        // Same grade name as g4 but held in gradeName instead of name. The two together must still
        // give a single entry.
        StandIn::seedDocument(u"grades"_s, u"g4b"_s, {{"schoolId", "s1"}, {"gradeName", kGradesFourth}});
        // Not an empty string but two spaces, so a plain isEmpty test on the name would let it
        // through.
        StandIn::seedDocument(u"grades"_s, u"gBlank"_s, {{"schoolId", "s1"}, {"name", "  "}});
        // Belongs to s2, which is in none of the profiles used here.
        StandIn::seedDocument(u"grades"_s, u"gOther"_s, {{"schoolId", "s2"}, {"name", "السادس"}});
        StandIn::seedDocument(u"sections"_s, u"c2"_s, {{"schoolId", "s1"}, {"gradeName", kGradesFourth}, {"name", "ب"}});
        StandIn::seedDocument(u"sections"_s, u"c1"_s, {{"schoolId", "s1"}, {"gradeName", kGradesFourth}, {"name", "أ"}});
        // The name is ordinary text, so the rule for blank names does not keep this one out; it
        // has to be recognised as "no section" in its own right.
        StandIn::seedDocument(u"sections"_s, u"cNone"_s,
                              {{"schoolId", "s1"}, {"gradeName", kGradesFourth}, {"name", "بدون شعبة"}, {"isNoSection", true}});
        StandIn::seedDocument(u"sections"_s, u"cBlank"_s, {{"schoolId", "s1"}, {"gradeName", kGradesFourth}, {"name", " "}});
        // A real section, but of the fifth grade: it must not turn up when the fourth is chosen.
        StandIn::seedDocument(u"sections"_s, u"c5"_s, {{"schoolId", "s1"}, {"gradeName", kGradesFifth}, {"name", "ج"}});

        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        // A placeholder at the bottom of the stack. Without it the grades page would be at depth 1
        // and the waits for depth 2 and 3 would not fit.
        window->push(new QWidget);
        window->show();
        // A plain pointer to the window that the fixture owns, so it is valid only as long as the
        // window is; TearDown takes it back.
        NorvoAppNavigator::key() = window.get();
    }

    void TearDown() override
    {
        // Cleared before the window is destroyed, so the shared key at no time points at a dead
        // navigator.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        // An empty source replaces whatever a test installed. Otherwise the fixed date of the year
        // test could stay in force for the tests after it.
        NorvoClock::setSource({});
        ExamResultsTest::TearDown();
    }

    // The ids and names are parallel lists: the first name belongs to the first id, and it is the
    // text expected in the school box.
    static QVariantMap committeeProfile()
    {
        return {{u"fullName"_s, u"لجنة النور"_s},
                {u"schoolIds"_s, QStringList{u"s1"_s}},
                {u"schoolNames"_s, QStringList{u"مدرسة النور"_s}}};
    }

    // The page on the navigator once its school list is shown and the first school's grades are read.
    ExamCommitteeStudentGradesPage *open(const QVariantMap &profile, bool readOnly = false,
                                         const QString &title = u"درجات الطلاب"_s)
    {
        auto *page = new ExamCommitteeStudentGradesPage(profile, readOnly, title);
        // The counters are zeroed and connected before the push, so no signal sent from then on is
        // missed. They belong to the fixture, not the page, so a test that opens a second page
        // starts from zero again.
        studentsShown = 0;
        cardsBuilt = 0;
        QObject::connect(page, &ExamCommitteeStudentGradesPage::studentsShown, [this] { ++studentsShown; });
        QObject::connect(page, &ExamCommitteeStudentGradesPage::cardsBuilt, [this] { ++cardsBuilt; });
        window->push(page);
        // A filled grade box is the sign that the grades have been read. This works because each
        // profile here has one school, chosen without a click; a school with no grades would run
        // into the timeout.
        EXPECT_TRUE(waitFor([&] { return combo(page, u"examGradesGrade"_s)->count() > 0; }));
        return page;
    }

    // Uses EXPECT, not ASSERT, because googletest's fatal checks can only stand in functions that
    // return void. A missing box is reported by its object name.
    static QComboBox *combo(QWidget *page, const QString &name)
    {
        auto *box = page->findChild<QComboBox *>(name);
        EXPECT_TRUE(box) << name.toStdString();
        return box;
    }

    // Texts in the order displayed, so comparing them checks sorting as well as content.
    static QStringList items(QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // Picks an entry as a user would. A text that is not in the list gives index -1 and ends this
    // helper with a failure naming the text; the ASSERT leaves only the helper, not the calling
    // test.
    static void choose(QWidget *page, const QString &comboName, const QString &text)
    {
        QComboBox *box = combo(page, comboName);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand to complete the imitation of a real choice.
        Q_EMIT box->activated(index);
    }

    // Chooses the grade and, once its sections are read, the section; back when the students are shown.
    void chooseSection(ExamCommitteeStudentGradesPage *page, const QString &grade, const QString &section)
    {
        choose(page, u"examGradesGrade"_s, grade);
        // Ends as soon as the box holds any entry, so it relies on the list being empty until this
        // grade's sections arrive. A grade without sections would time out.
        ASSERT_TRUE(waitFor([&] { return combo(page, u"examGradesSection"_s)->count() > 0; }));
        // Taken right before the choice, so only a signal sent after it can end the wait. Callers
        // that also wait for cards must note cardsBuilt before calling this helper, since the
        // cards may already be built when it returns.
        const int before = studentsShown;
        choose(page, u"examGradesSection"_s, section);
        ASSERT_TRUE(waitFor([&] { return studentsShown > before; }));
    }

    // Waits for the next full set of cards.
    bool waitForCards(int before) { return waitFor([&] { return cardsBuilt > before; }); }

    // The built card of the student now on screen, if any.
    static ExamStudentResultCard *cardOf(QWidget *page, const QString &studentId)
    {
        // Carries out every pending deleteLater first. Cards are replaced when the page rebuilds
        // them, and an old one still waiting for deletion could otherwise be found under the same
        // name. A pointer from an earlier call may therefore be dead after this one, which is why
        // the tests look the card up again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The slot is found by the student's id, for example examGradesCard_stA, and the card
        // inside it. Null means either no slot for this student or a slot whose card is not built.
        auto *slot = page->findChild<QWidget *>(u"examGradesCard_"_s + studentId);
        return slot ? slot->findChild<ExamStudentResultCard *>() : nullptr;
    }

    // The text of a label on screen; empty when it is missing or hidden.
    static QString shownText(QWidget *page, const QString &name)
    {
        auto *label = page->findChild<QLabel *>(name);
        // isVisibleTo asks whether the label would be seen if the page were, so the answer does
        // not depend on the page itself being on top of the navigator.
        return label && label->isVisibleTo(page) ? label->text() : QString();
    }

    // Same visibility rule as shownText but for any widget, and with pending deletions carried out
    // first so that a widget already discarded does not count as shown.
    static bool shown(QWidget *page, const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *widget = page->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(page);
    }

    std::unique_ptr<NorvoNavigator> window;
    // Both counters only grow while a page is in use. Tests compare them with an earlier value
    // instead of expecting exact numbers, because one action may cause more than one round.
    int studentsShown = 0;
    int cardsBuilt = 0;
};

// Needs no navigator and no waiting: the pages live on the stack and their years are already set
// when the constructor returns.
TEST_F(ExamGradesPageTest, DefaultYearFollowsTheLocalDateAtTheAugustBoundary)
{
    // Must exist before any page is built, since the expected years depend on the local date and
    // not the UTC one.
    FixedTimeZone zone; // three hours ahead of UTC
    signInAs(u"results.committee"_s);
    struct Case
    {
        const char *label;
        QDateTime utc;
        QString year;
        QStringList choices;
    };
    // The academic year changes on 1 August local time. 20:59:59 UTC is 23:59:59 here on 31 July,
    // so the year is still 2025-2026; one second later it is midnight and 2026-2027. The choices
    // are the year before, the default and the year after, so all three move together.
    const Case cases[] = {
        {"lastSecondOfJuly", QDateTime(QDate(2026, 7, 31), QTime(20, 59, 59), Qt::UTC), u"2025-2026"_s,
         {u"2024-2025"_s, u"2025-2026"_s, u"2026-2027"_s}},
        // Still 31 July in UTC, already 1 August here.
        {"firstMomentOfAugust", QDateTime(QDate(2026, 7, 31), QTime(21, 0), Qt::UTC), u"2026-2027"_s,
         {u"2025-2026"_s, u"2026-2027"_s, u"2027-2028"_s}},
    };
    for (const Case &c : cases) {
        const qint64 micros = gradesPageMicros(c.utc);
        // The value is captured by copy because the source stays installed after this pass of the
        // loop has ended. It has to be set before the page is built, which is when the default
        // year is worked out.
        NorvoClock::setSource([micros] { return micros; });
        ExamCommitteeStudentGradesPage page(committeeProfile(), false, u"درجات الطلاب"_s);
        EXPECT_EQ(page.academicYear(), c.year) << c.label;
        EXPECT_EQ(page.academicYears(), c.choices) << c.label;
        QComboBox *years = combo(&page, u"examGradesYear"_s);
        EXPECT_EQ(items(years), c.choices) << c.label;
        EXPECT_EQ(years->currentText(), c.year) << c.label;
    }
}

// Checks the page in two states: before a grade is chosen, when the section box is off and the
// hint is up, and after, when the sections have been read but none is chosen yet.
TEST_F(ExamGradesPageTest, OffersTheSchoolsGradesAndOnlyRealSections)
{
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    EXPECT_EQ(page->schoolId(), u"s1"_s);
    EXPECT_EQ(items(combo(page, u"examGradesSchool"_s)), QStringList{u"مدرسة النور"_s});
    // The two records of the fourth grade give one entry; the blank name none; another school's none.
    EXPECT_EQ(items(combo(page, u"examGradesGrade"_s)), (QStringList{kGradesFourth, kGradesFifth}));
    EXPECT_FALSE(combo(page, u"examGradesSection"_s)->isEnabled());
    EXPECT_TRUE(shown(page, u"examGradesHint"_s));

    choose(page, u"examGradesGrade"_s, kGradesFourth);
    ASSERT_TRUE(waitFor([&] { return combo(page, u"examGradesSection"_s)->count() > 0; }));
    QComboBox *sections = combo(page, u"examGradesSection"_s);
    EXPECT_TRUE(sections->isEnabled());
    // Two of the five seeded sections remain: the flagged one, the blank one and the fifth grade's
    // are gone, and أ comes first although it was seeded after ب.
    EXPECT_EQ(items(sections), (QStringList{u"أ"_s, u"ب"_s}));
    // The entry carries the section's document id beside its text, so sections can be told apart
    // by id and not just by name.
    EXPECT_EQ(sections->itemData(0).toString(), u"c1"_s);
    // Index -1 means nothing is preselected: the user has to pick a section, even when the list is
    // filled.
    EXPECT_EQ(sections->currentIndex(), -1);
}

// The fallback is decided for a section as a whole. One student found by id is enough to ignore
// students who match by name only; with none found by id, grade and section names are compared
// with outer spaces removed.
TEST_F(ExamGradesPageTest, FallsBackToGradeAndSectionNamesOnlyWhenNoStudentHasTheSectionId)
{
    // Section أ (c1): one student by id; a name-only student and a deleted one stay out.
    seedStudent(u"stA"_s, u"بلال"_s);
    seedStudent(u"stDeleted"_s, u"أحمد"_s, {{"isDeleted", true}});
    // Has no sectionId, yet its grade and section names fit أ exactly. It would be listed if
    // matches by name were added to those by id.
    StandIn::seedDocument(u"students"_s, u"stNamesA"_s,
                          {{"fullName", "جميل"}, {"schoolId", "s1"}, {"gradeName", kGradesFourth}, {"sectionName", "أ"}});
    // Section ب (c2): nobody by id, so the names decide.
    StandIn::seedDocument(u"students"_s, u"stNamesB1"_s,
                          {{"fullName", "زياد"}, {"schoolId", "s1"}, {"gradeName", kGradesFourth},
                           {"sectionId", "old"}, {"sectionName", " ب "}});
    // Written with the other field names, name and grade, and with spaces around the grade, while
    // the student above has a section id that fits no section and spaces around the section name.
    // Both must be found.
    StandIn::seedDocument(u"students"_s, u"stNamesB2"_s,
                          {{"name", "حسن"}, {"schoolId", "s1"}, {"grade", " الرابع "}, {"sectionName", "ب"}});
    // Fits by name in every way, so only the deletion flag keeps it out of the fallback.
    StandIn::seedDocument(u"students"_s, u"stNamesBDeleted"_s,
                          {{"fullName", "داود"}, {"schoolId", "s1"}, {"gradeName", kGradesFourth},
                           {"sectionName", "ب"}, {"isDeleted", true}});
    // Same section name under another grade: the section name alone must not be enough.
    StandIn::seedDocument(u"students"_s, u"stOtherGrade"_s,
                          {{"fullName", "وائل"}, {"schoolId", "s1"}, {"gradeName", kGradesFifth}, {"sectionName", "ب"}});
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());

    chooseSection(page, kGradesFourth, u"أ"_s);
    EXPECT_EQ(page->shownStudentIds(), QStringList{u"stA"_s});
    EXPECT_EQ(shownText(page, u"examGradesStudentsCount"_s), u"1 طالب"_s);

    // The grade and its section list stay as they are, so only the section is changed here and a
    // fresh count is taken for the new round.
    const int before = studentsShown;
    choose(page, u"examGradesSection"_s, u"ب"_s);
    ASSERT_TRUE(waitFor([&] { return studentsShown > before; }));
    EXPECT_EQ(page->sectionName(), u"ب"_s);
    EXPECT_EQ(page->shownStudentIds(), (QStringList{u"stNamesB2"_s, u"stNamesB1"_s})); // حسن before زياد
}

// Follows marks from stored records to the drawn card: which subjects get a row, what the overall
// result is, and what a change of year does to them.
TEST_F(ExamGradesPageTest, EveryStudentGetsACardWithTheMarksOfEachSubject)
{
    seedStudent(u"stA"_s, u"بلال"_s);
    seedStudent(u"stB"_s, u"سعاد"_s);
    // The final decides, not the semester average: 70 in the first semester does not save a final
    // of 45, and this one subject makes the whole result مكمل.
    seedMarks(u"m1"_s, u"stA"_s, u"رياضيات"_s, {{"firstSemesterAverage", 70}, {"finalAverage", 45}});
    // The final is stored as text here; the subject must still get its row like one stored as a
    // number.
    seedMarks(u"m2"_s, u"stA"_s, u"علوم"_s, {{"finalAverage", "80"}});
    // Its only mark is an empty string, so the subject counts as having no marks and is left out:
    // three records, two rows.
    seedMarks(u"m3"_s, u"stA"_s, u"فارغة"_s, {{"finalExam", ""}});
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    const int before = cardsBuilt;
    chooseSection(page, kGradesFourth, u"أ"_s);
    ASSERT_TRUE(waitForCards(before));

    ExamStudentResultCard *withMarks = cardOf(page, u"stA"_s);
    ASSERT_TRUE(withMarks);
    QStringList subjects;
    for (const ExamResultSubjectRow &row : withMarks->data().subjects)
        subjects << row.subjectName;
    EXPECT_EQ(subjects, (QStringList{u"رياضيات"_s, u"علوم"_s}));
    EXPECT_EQ(withMarks->data().result, u"مكمل"_s);
    EXPECT_EQ(withMarks->data().academicYear, page->academicYear());
    EXPECT_EQ(withMarks->findChildren<QWidget *>(u"examResultSubjectRow"_s).size(), 2);

    ExamStudentResultCard *withoutMarks = cardOf(page, u"stB"_s);
    ASSERT_TRUE(withoutMarks);
    EXPECT_TRUE(withoutMarks->data().subjects.isEmpty());
    // No subjects at all gives ناجح, unlike a subject that has marks but lacks its final, which
    // holds the verdict back; the unfinished-year test further down covers that case.
    EXPECT_EQ(withoutMarks->data().result, u"ناجح"_s);

    // Another year keeps the section, and the cards show the same marks under it.
    const QString otherYear = page->academicYears().first();
    // Only the year is chosen again, so the new set of cards must come from the section already
    // selected.
    const int again = cardsBuilt;
    choose(page, u"examGradesYear"_s, otherYear);
    ASSERT_TRUE(waitForCards(again));
    EXPECT_EQ(page->sectionId(), u"c1"_s);
    ASSERT_TRUE(cardOf(page, u"stA"_s));
    EXPECT_EQ(cardOf(page, u"stA"_s)->data().academicYear, otherYear);
    EXPECT_EQ(cardOf(page, u"stA"_s)->data().subjects.size(), 2);
}

// Goes from all to single, selects, prints, goes back to all and into single once more. The last
// step shows that the earlier choice is really dropped and not just hidden.
TEST_F(ExamGradesPageTest, SingleModeSelectsOneStudentAndLeavingItClearsTheChoice)
{
    seedStudent(u"stA"_s, u"بلال"_s);
    seedStudent(u"stB"_s, u"سعاد"_s);
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    int before = cardsBuilt;
    chooseSection(page, kGradesFourth, u"أ"_s);
    ASSERT_TRUE(waitForCards(before));
    auto *printAll = page->findChild<QPushButton *>(u"examGradesPrintAll"_s);
    ASSERT_TRUE(printAll);
    EXPECT_TRUE(printAll->isEnabled());
    ASSERT_TRUE(cardOf(page, u"stA"_s));
    // Selecting is a matter of the mode: the same student's card can be marked only after the
    // switch to single.
    EXPECT_FALSE(cardOf(page, u"stA"_s)->isSelectable());

    page->findChild<QPushButton *>(u"examGradesModeSingle"_s)->click();
    EXPECT_EQ(page->viewMode(), u"single"_s);
    // Nobody is selected yet, so there is nothing to print. The button comes back once a student
    // is marked.
    EXPECT_FALSE(printAll->isEnabled());
    EXPECT_TRUE(shownText(page, u"examGradesPrintNote"_s).startsWith(u"طباعة طالب واحد"_s));
    ASSERT_TRUE(cardOf(page, u"stB"_s));
    ASSERT_TRUE(cardOf(page, u"stB"_s)->isSelectable());

    auto *mark = cardOf(page, u"stB"_s)->findChild<QRadioButton *>(u"examResultCardSelect"_s);
    ASSERT_TRUE(mark);
    mark->click();
    EXPECT_EQ(page->selectedStudentId(), u"stB"_s);
    EXPECT_TRUE(printAll->isEnabled());
    // Looked up afresh, since marking a student may have replaced the cards.
    ASSERT_TRUE(cardOf(page, u"stB"_s));
    EXPECT_TRUE(cardOf(page, u"stB"_s)->isSelected());
    EXPECT_FALSE(cardOf(page, u"stA"_s)->isSelected());

    // Printing in single mode previews the chosen student's card.
    printAll->click();
    // Waits for the animation as well as the depth, so that top() and the pop below work on a
    // settled stack.
    ASSERT_TRUE(waitFor([&] { return window->depth() == 3 && !window->isAnimating(); }));
    auto *preview = qobject_cast<ExamResultCardsPreviewPage *>(window->top());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title(), u"معاينة بطاقات النتائج"_s);
    window->pop();
    ASSERT_TRUE(waitFor([&] { return window->depth() == 2 && !window->isAnimating(); }));

    page->findChild<QPushButton *>(u"examGradesModeAll"_s)->click();
    EXPECT_EQ(page->viewMode(), u"all"_s);
    EXPECT_TRUE(page->selectedStudentId().isEmpty());
    EXPECT_TRUE(printAll->isEnabled());
    page->findChild<QPushButton *>(u"examGradesModeSingle"_s)->click();
    EXPECT_TRUE(page->selectedStudentId().isEmpty());
    EXPECT_FALSE(printAll->isEnabled());
}

// The wording depends on the student's own record: a decision that was applied gives the "after
// the decision" tooltip and title, and a student without one gets the plain ones.
TEST_F(ExamGradesPageTest, ACardsOwnPrintButtonNamesTheResultBeforeOrAfterTheDecision)
{
    seedStudent(u"stA"_s, u"بلال"_s);
    seedStudent(u"stB"_s, u"سعاد"_s);
    // A final of 45 raised by 5 points to 50. Both students have the same finalAverage, so only
    // the decision fields can cause the difference in wording.
    seedMarks(u"m1"_s, u"stA"_s, u"علوم"_s,
              {{"finalAverage", 45}, {"decisionApplied", true}, {"decisionOriginalFinalAverage", 45},
               {"decisionFinalAverage", 50}, {"decisionPointsApplied", 5}});
    seedMarks(u"m2"_s, u"stB"_s, u"علوم"_s, {{"finalAverage", 45}});
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    const int before = cardsBuilt;
    chooseSection(page, kGradesFourth, u"أ"_s);
    ASSERT_TRUE(waitForCards(before));

    struct Case
    {
        QString studentId;
        QString toolTip;
        QString title;
    };
    const Case cases[] = {
        {u"stA"_s, u"طباعة النتيجة بعد القرار"_s, u"نتيجة الطالب بعد القرار"_s},
        {u"stB"_s, u"طباعة النتيجة"_s, u"نتيجة الطالب"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.studentId.toStdString());
        ExamStudentResultCard *card = cardOf(page, c.studentId);
        ASSERT_TRUE(card);
        auto *print = card->findChild<QToolButton *>(u"examResultCardPrint"_s);
        ASSERT_TRUE(print);
        EXPECT_EQ(print->toolTip(), c.toolTip);
        print->click();
        ASSERT_TRUE(waitFor([&] { return window->depth() == 3 && !window->isAnimating(); }));
        auto *preview = qobject_cast<ExamResultCardsPreviewPage *>(window->top());
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->title(), c.title);
        // Back to the grades page before the next case, whose card and print button are on it.
        window->pop();
        ASSERT_TRUE(waitFor([&] { return window->depth() == 2 && !window->isAnimating(); }));
    }
}

// Runs the same page in read-only mode for two roles. Each case signs in, opens its own page and
// prints, and must find no way to edit the decision.
TEST_F(ExamGradesPageTest, SupervisorAndManagerViewAndPrintWithoutTheDecisionEdit)
{
    seedStudent(u"stA"_s, u"بلال"_s);
    seedMarks(u"m1"_s, u"stA"_s, u"علوم"_s, {{"finalAverage", 40}});
    struct Case
    {
        QString username;
        QVariantMap profile;
    };
    // The first profile has only the school's id, yet the same school name is expected in the box,
    // so the page cannot rely on the profile for it.
    const Case cases[] = {
        {u"results.monitor"_s, {{u"schoolIds"_s, QStringList{u"s1"_s}}}},
        {u"results.manager"_s,
         {{u"schoolId"_s, u"s1"_s},
          {u"schoolIds"_s, QStringList{u"s1"_s}},
          {u"schoolName"_s, u"مدرسة النور"_s},
          {u"schoolNames"_s, QStringList{u"مدرسة النور"_s}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.username.toStdString());
        signInAs(c.username);
        ExamCommitteeStudentGradesPage *page = open(c.profile, true, u"نتائج الطلاب"_s);
        EXPECT_TRUE(page->readOnly());
        ASSERT_TRUE(page->decisionPanel());
        // The flag given to the page has to reach the panel too, because the panel holds the
        // decision's own controls.
        EXPECT_TRUE(page->decisionPanel()->readOnly());
        // The one school of the profile is chosen at once.
        EXPECT_EQ(page->schoolId(), u"s1"_s);
        EXPECT_EQ(items(combo(page, u"examGradesSchool"_s)), QStringList{u"مدرسة النور"_s});
        const int before = cardsBuilt;
        chooseSection(page, kGradesFourth, u"أ"_s);
        ASSERT_TRUE(waitForCards(before));
        ExamStudentResultCard *card = cardOf(page, u"stA"_s);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->data().result, u"مكمل"_s);
        EXPECT_FALSE(card->offersDecisionEdit());
        EXPECT_FALSE(card->findChild<QToolButton *>(u"examResultCardEdit"_s));

        page->findChild<QPushButton *>(u"examGradesPrintAll"_s)->click();
        ASSERT_TRUE(waitFor([&] { return window->depth() == 3 && !window->isAnimating(); }));
        auto *preview = qobject_cast<ExamResultCardsPreviewPage *>(window->top());
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->title(), u"معاينة بطاقات النتائج"_s);
        // Removes the preview and the grades page together, so the next case starts at depth 1
        // with a page built for its own user.
        window->popToFirst();
        ASSERT_TRUE(waitFor([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

// Covers the whole path of a one-student decision: settings read by the panel, the edit button on
// the card, the dialog, the save, and the card built again from the saved marks.
TEST_F(ExamGradesPageTest, WithTheDecisionOnACardsEditRaisesItsSubjectsAndTheCardIsReadAgain)
{
    seedStudent(u"stA"_s, u"بلال"_s);
    seedStudent(u"stB"_s, u"سعاد"_s);
    seedMarks(u"a1"_s, u"stA"_s, u"رياضيات"_s, {{"finalAverage", 45}});
    seedMarks(u"a2"_s, u"stA"_s, u"علوم"_s, {{"finalAverage", 48}});
    // Three failures against a maximum of two: no edit for this one.
    seedMarks(u"b1"_s, u"stB"_s, u"رياضيات"_s, {{"finalAverage", 40}});
    seedMarks(u"b2"_s, u"stB"_s, u"علوم"_s, {{"finalAverage", 41}});
    seedMarks(u"b3"_s, u"stB"_s, u"لغة"_s, {{"finalAverage", 42}});
    signInAs(u"results.committee"_s);
    // Worked out from the same clock and local date as the page's default year. Under another year
    // the settings would get a different id and the page would not find the decision switched on.
    const QString year = ExamGradeValues::defaultAcademicYear(NorvoClock::now().toLocalTime().date());
    StandIn::seedDocument(u"exam_committee_messages"_s, ExamDecisionService::settingsId(u"s1"_s, year),
                          {{"type", "examDecisionSettings"}, {"schoolId", "s1"}, {"academicYear", year},
                           {"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", true},
                           {"committeeUid", committee}, {"senderUid", committee}, {"recipientUid", committee}});

    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    // The settings are read on their own, apart from the grades that open waits for, so this has
    // to be waited for before the edit button can be expected.
    ASSERT_TRUE(waitFor([&] { return page->decisionPanel()->decisionEnabled(); }));
    const int before = cardsBuilt;
    chooseSection(page, kGradesFourth, u"أ"_s);
    ASSERT_TRUE(waitForCards(before));
    // Asks for the card anew on each try and checks that it exists first, since a rebuild may
    // replace it between two tries.
    ASSERT_TRUE(waitFor([&] { return cardOf(page, u"stA"_s) && cardOf(page, u"stA"_s)->offersDecisionEdit(); }));
    ASSERT_TRUE(cardOf(page, u"stB"_s));
    EXPECT_FALSE(cardOf(page, u"stB"_s)->offersDecisionEdit());

    cardOf(page, u"stA"_s)->findChild<QToolButton *>(u"examResultCardEdit"_s)->click();
    QDialog *dialog = nullptr;
    // Assigns inside the condition on purpose: the wait goes on while the result is null and
    // leaves the open dialog in the variable.
    ASSERT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(u"examStudentDecisionDialog"_s)); }));
    // Nothing was decided before, so nothing starts selected: tick both subjects, then save.
    for (const QString &record : {u"a1"_s, u"a2"_s}) {
        // The boxes are named by the id of the marks record, not by the subject, so a1 stands for
        // رياضيات and a2 for علوم.
        auto *check = dialog->findChild<QCheckBox *>(u"examStudentDecisionCheck_"_s + record);
        ASSERT_TRUE(check) << record.toStdString();
        check->click();
    }
    dialog->findChild<QPushButton *>(u"examStudentDecisionSave"_s)->click();
    // The cards are read again while the save runs and once it is done.
    ASSERT_TRUE(waitFor([&] {
        // An idle panel alone is not enough, because the cards are read again separately; a
        // missing card just means the wait goes on.
        return !page->decisionPanel()->busy() && cardOf(page, u"stA"_s)
               && cardOf(page, u"stA"_s)->data().result == u"ناجح بقرار"_s;
    }));
    // A copy, so the checks below hold even if the card on screen is replaced meanwhile.
    const ExamResultCardData card = cardOf(page, u"stA"_s)->data();
    EXPECT_EQ(card.result, u"ناجح بقرار"_s);
    EXPECT_EQ(card.originalResult, u"مكمل"_s);
    ASSERT_EQ(card.subjects.size(), 2);
    // Each subject gets just what it lacks to reach 50: 45 takes 5 and 48 takes 2. That is 7 of
    // the 10 points and two subjects, exactly the allowed maximum.
    EXPECT_EQ(card.subjects.at(0).finalAverage, 50);
    EXPECT_EQ(card.subjects.at(0).originalFinalAverage, 45);
    EXPECT_EQ(card.subjects.at(0).decisionPointsApplied, 5);
    EXPECT_EQ(card.subjects.at(1).decisionPointsApplied, 2);
}

// Does not use chooseSection, which waits for students to be shown; here the error message is the
// sign that the round has ended.
TEST_F(ExamGradesPageTest, AFailedStudentsReadSaysSoInsteadOfShowingNoStudents)
{
    seedStudent(u"stA"_s, u"بلال"_s);
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    choose(page, u"examGradesGrade"_s, kGradesFourth);
    // The sections have to be in before the failures are set up, or their own read would be among
    // those that fail.
    ASSERT_TRUE(waitFor([&] { return combo(page, u"examGradesSection"_s)->count() > 0; }));

    // Every read of the next round fails, the filtered ones and the whole-collection reads after them.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    choose(page, u"examGradesSection"_s, u"أ"_s);
    ASSERT_TRUE(waitFor([&] { return shown(page, u"examGradesStudentsError"_s); }));
    // Only the fixed start of the message is compared; the error's own text follows it.
    EXPECT_TRUE(shownText(page, u"examGradesStudentsError"_s).startsWith(u"تعذر تحميل الطلاب: "_s));
    // An empty section and a failed read must look different: "no students" would be a false
    // statement when nothing could be read.
    EXPECT_FALSE(shown(page, u"examGradesNoStudents"_s));
    EXPECT_FALSE(shown(page, u"examGradesStudents"_s));
    // What was read before stays.
    EXPECT_EQ(items(combo(page, u"examGradesSection"_s)), (QStringList{u"أ"_s, u"ب"_s}));
}

// No student is seeded, so neither the ids nor the fallback names find anyone. The page must still
// report that the students were shown, with an empty list, or chooseSection would time out.
TEST_F(ExamGradesPageTest, ASectionWithoutStudentsSaysSo)
{
    signInAs(u"results.committee"_s);
    ExamCommitteeStudentGradesPage *page = open(committeeProfile());
    chooseSection(page, kGradesFourth, u"ب"_s);
    EXPECT_TRUE(page->shownStudentIds().isEmpty());
    EXPECT_TRUE(shown(page, u"examGradesNoStudents"_s));
    EXPECT_FALSE(shown(page, u"examGradesStudentsError"_s));
    EXPECT_FALSE(shown(page, u"examGradesHint"_s));
}

// ---------------------------------------------------------------------------------------------
// When a card offers the one-student decision

TEST(ExamResultCardDecisionEdit, OfferedOnlyToAnEditorWithTheDecisionOnAndFewEnoughFailures)
{
    // Makes a card with the given number of subjects at 40, which fails, plus one at 90, which
    // passes. With 2 there are three subjects, and with 0 the card still has one, so "no failure"
    // is not the same as "no marks".
    const auto cardFailing = [](int failing) {
        QList<QVariantMap> records;
        for (int i = 0; i < failing; ++i)
            records << QVariantMap{{u"subjectName"_s, u"مادة %1"_s.arg(i)},
                                   {u"marks"_s, QVariantMap{{u"finalAverage"_s, 40}}}};
        records << QVariantMap{{u"subjectName"_s, u"لغة"_s}, {u"marks"_s, QVariantMap{{u"finalAverage"_s, 90}}}};
        return ExamGradeValues::buildCard(u"st"_s, {}, records, u"الرابع"_s, u"أ"_s, u"2025-2026"_s, 2);
    };
    struct Case
    {
        const char *label;
        bool readOnly;
        bool enabled;
        int maxSubjects;
        int failing;
        bool offered;
    };
    // The edit is offered when the page is not read-only, the decision is on, and the failures
    // number at least one and at most the maximum. With a maximum of 2, one or two are accepted
    // and three are not; raising it to 3 lets three in.
    const Case cases[] = {
        {"oneFailing", false, true, 2, 1, true},
        {"atTheMaximum", false, true, 2, 2, true},
        {"pastTheMaximum", false, true, 2, 3, false},
        {"largerMaximum", false, true, 3, 3, true},
        {"noFailure", false, true, 2, 0, false},
        {"decisionOff", false, false, 2, 1, false},
        {"readOnly", true, true, 2, 1, false},
    };
    for (const Case &c : cases) {
        // Called on the class without a page, so the rule is checked apart from sign-in, reads and
        // widgets.
        EXPECT_EQ(ExamCommitteeStudentGradesPage::offersDecisionEdit(c.readOnly, c.enabled, c.maxSubjects,
                                                                     cardFailing(c.failing)),
                  c.offered)
            << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// The on-screen card

ExamResultCardData resultCardSample()
{
    // Two subjects for the two ways a row can look: علوم was raised from 44 by 6 points to 50, and
    // لغة has a failing final of 30, a mid-year mark and no first-semester mark.
    const QList<QVariantMap> records{
        {{u"subjectName"_s, u"علوم"_s},
         {u"marks"_s, QVariantMap{{u"finalAverage"_s, 44}, {u"decisionApplied"_s, true},
                                 {u"decisionOriginalFinalAverage"_s, 44}, {u"decisionFinalAverage"_s, 50},
                                 {u"decisionPointsApplied"_s, 6}}}},
        {{u"subjectName"_s, u"لغة"_s}, {u"marks"_s, QVariantMap{{u"midYear"_s, 20}, {u"finalAverage"_s, 30}}}},
    };
    return ExamGradeValues::buildCard(u"st1"_s, {{u"fullName"_s, u"سارة"_s}}, records, u"الرابع"_s, u"أ"_s,
                                      u"2025-2026"_s, 2);
}

// Reads a label whether or not it is visible, unlike shownText above. A missing label gives an
// empty text, so a comparison with real text fails instead of crashing.
QString resultCardText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

TEST(ExamResultCardWidget, ShowsTheMarksTheDecisionAndTheFailedSubjects)
{
    ExamStudentResultCard card(resultCardSample(), false, false, {}, [] {}, {});
    // The year is wrapped so that its digits keep their left-to-right order inside the Arabic
    // line; a comparison with the bare year would fail.
    EXPECT_EQ(resultCardText(&card, u"examResultCardInfo"_s),
              u"الرابع • شعبة أ • "_s + NorvoWidgetKit::leftToRightIsolate(u"2025-2026"_s));
    const QList<QWidget *> rows = card.findChildren<QWidget *>(u"examResultSubjectRow"_s);
    ASSERT_EQ(rows.size(), 2);
    // The raised subject: the original final struck through, then the decided one.
    auto *before = rows.at(0)->findChild<QLabel *>(u"examResultBeforeDecision"_s);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->text(), u"44"_s);
    EXPECT_TRUE(before->font().strikeOut());
    EXPECT_EQ(resultCardText(rows.at(0), u"examResultAfterDecision"_s), u"50"_s);
    // The other: dashes for what is missing and its final.
    EXPECT_EQ(resultCardText(rows.at(1), u"examResultMarkFirst"_s), u"ف1 -"_s);
    EXPECT_EQ(resultCardText(rows.at(1), u"examResultMarkMid"_s), u"نصف 20"_s);
    EXPECT_EQ(resultCardText(rows.at(1), u"examResultFinal"_s), u"النتيجة 30"_s);
    // Only subjects that received points are listed, so لغة is absent and the separator does not
    // appear.
    EXPECT_EQ(ExamStudentResultCard::raisedSubjectsText(card.data(), u" • "_s), u"علوم +6"_s);
    // The decision lifted علوم to 50, but لغة still fails at 30, so the result stays مكمل. That is
    // why the decision chip and the line of failed subjects appear together.
    EXPECT_EQ(resultCardText(&card, u"examResultCardResult"_s), u"مكمل"_s);
    EXPECT_EQ(resultCardText(&card, u"examResultCardDecisionChip"_s), u"استفاد من القرار"_s);
    EXPECT_EQ(resultCardText(&card, u"examResultCardFailed"_s), u"مكمل: لغة"_s);
    EXPECT_FALSE(card.findChild<QRadioButton *>(u"examResultCardSelect"_s));
}

// A year whose finals are not all there has no verdict yet: the chip says "النتيجة -" beside the
// pending mark, never "ناجح" with a check.
TEST(ExamResultCardWidget, AnUnfinishedYearShowsNoVerdict)
{
    // One final is missing and the other is a pass at 70. The single gap holds back the verdict
    // for the whole card, and the mid-year 45 must not be taken for a failed final, so no failed
    // line appears.
    const QList<QVariantMap> records{
        {{u"subjectName"_s, u"رياضيات"_s}, {u"marks"_s, QVariantMap{{u"midYear"_s, 45}}}},
        {{u"subjectName"_s, u"علوم"_s}, {u"marks"_s, QVariantMap{{u"finalAverage"_s, 70}}}},
    };
    ExamStudentResultCard card(ExamGradeValues::buildCard(u"st1"_s, {{u"fullName"_s, u"علي"_s}}, records,
                                                          u"الرابع"_s, u"أ"_s, u"2025-2026"_s, 2),
                               false, false, {}, [] {}, {});
    EXPECT_EQ(resultCardText(&card, u"examResultCardResult"_s), u"النتيجة -"_s);
    EXPECT_TRUE(card.findChild<QLabel *>(u"examResultCardPendingIcon"_s));
    EXPECT_FALSE(card.findChild<QLabel *>(u"examResultCardCheckIcon"_s));
    EXPECT_FALSE(card.findChild<QLabel *>(u"examResultCardFailed"_s));
}

// An action that is not given leaves its button out altogether instead of showing one that does
// nothing. Printing is offered in both cases.
TEST(ExamResultCardWidget, ButtonsCallTheirActionsAndOnlyThoseGiven)
{
    struct Case
    {
        const char *label;
        bool selectable;
        bool withEdit;
    };
    const Case cases[] = {{"plain", false, false}, {"selectableWithEdit", true, true}};
    for (const Case &c : cases) {
        // Declared before the card because its callbacks refer to these counters, and inside the
        // loop so that each case starts from zero.
        int selected = 0;
        int printed = 0;
        int edited = 0;
        // Left empty unless the case asks for editing; the card takes an empty function to mean
        // that there is no edit button.
        std::function<void()> onEdit;
        if (c.withEdit)
            onEdit = [&] { ++edited; };
        std::function<void()> onSelect;
        if (c.selectable)
            onSelect = [&] { ++selected; };
        ExamStudentResultCard card(resultCardSample(), c.selectable, false, onSelect, [&] { ++printed; }, onEdit);
        card.resize(700, 400);
        card.show();

        auto *edit = card.findChild<QToolButton *>(u"examResultCardEdit"_s);
        ASSERT_EQ(edit != nullptr, c.withEdit) << c.label;
        if (edit) {
            EXPECT_EQ(edit->toolTip(), u"تعديل توزيع القرار"_s);
            edit->click();
            EXPECT_EQ(edited, 1) << c.label;
        }
        auto *print = card.findChild<QToolButton *>(u"examResultCardPrint"_s);
        ASSERT_TRUE(print);
        // The sample has a subject raised by the decision, so the tooltip is the "after the
        // decision" one in both cases.
        EXPECT_EQ(print->toolTip(), u"طباعة النتيجة بعد القرار"_s);
        print->click();
        EXPECT_EQ(printed, 1) << c.label;
        auto *mark = card.findChild<QRadioButton *>(u"examResultCardSelect"_s);
        ASSERT_EQ(mark != nullptr, c.selectable) << c.label;
        if (mark) {
            // The card was built as selectable but not selected, so the mark starts off and the
            // click is a real change that must call the action once.
            EXPECT_FALSE(mark->isChecked());
            mark->click();
            EXPECT_EQ(selected, 1) << c.label;
        }
    }
}

} // namespace
