// The committee's marks editor against the stand-in: the committee saves a kind for the students of
// one teaching unit through the privileged write (half-up averages, the level, a cleared mark taking
// its stale results with it, the record found or keyed by the subject id), nothing is written when
// nothing changed, supervisors, managers and founders only view, and failed reads and a refused
// write show their messages.
#include "exam_results_fixture.h"
#include "widget_input.h"

#include "backend/http_transport.h"
#include "exam_results/committee_marks_editor_page.h"
#include "utils/record_text.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

const QString kMaths = u"رياضيات"_s;
const QString kTeacherName = u"سعاد حسن"_s;

QJsonObject editorAssignment(const QString &school, const QString &section, const QString &sectionId,
                             const QString &subject, const QString &subjectId)
{
    QJsonObject entry{{"schoolId", school}, {"gradeName", "الرابع"}, {"sectionName", section},
                      {"subject", subject}};
    if (!sectionId.isEmpty())
        entry.insert(u"sectionId"_s, sectionId);
    if (!subjectId.isEmpty())
        entry.insert(u"subjectId"_s, subjectId);
    return entry;
}

// Compact JSON of a map, keys in order: readable when two differ.
std::string editorJson(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact).toStdString();
}

class CommitteeMarksEditorTest : public ExamResultsTest
{
protected:
    void SetUp() override
    {
        ExamResultsTest::SetUp();
        // Mathematics in section أ (ids given), science in section ب (no ids); an s2 unit; an
        // inactive teacher and a teacher of s2 only, who are not offered.
        seedUser(u"t1"_s, {{"role", "teacher"}, {"fullName", " سعاد حسن "}, {"schoolId", "s1"},
                           {"assignments", QJsonArray{editorAssignment(u" s1 "_s, u"أ"_s, u"c1"_s, kMaths, u"sub1"_s),
                                                      editorAssignment(u"s1"_s, u"ب"_s, {}, u"علوم"_s, {}),
                                                      editorAssignment(u"s2"_s, u"ج"_s, u"c9"_s, u"فيزياء"_s, u"sub9"_s)}}});
        seedUser(u"t2"_s, {{"role", "teacher"}, {"fullName", "أمين موقوف"}, {"isActive", false},
                           {"assignments", QJsonArray{editorAssignment(u"s1"_s, u"أ"_s, u"c1"_s, kMaths, u"sub1"_s)}}});
        seedUser(u"t3"_s, {{"role", "teacher"}, {"fullName", "باسم"},
                           {"assignments", QJsonArray{editorAssignment(u"s2"_s, u"أ"_s, u"c1"_s, kMaths, u"sub1"_s)}}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 900);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        ExamResultsTest::TearDown();
    }

    CommitteeMarksEditorPage *open(bool readOnly, QStringList schools = {u"s1"_s})
    {
        auto *page = new CommitteeMarksEditorPage(std::move(schools), readOnly);
        window->push(page);
        EXPECT_TRUE(waitFor([&] { return !page->isLoading() && !window->isAnimating(); }, 30000));
        return page;
    }

    static QComboBox *box(CommitteeMarksEditorPage *page, const QString &name)
    {
        auto *found = page->findChild<QComboBox *>(u"committeeMarksEditor"_s + name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    static QStringList itemsOf(QComboBox *chooser)
    {
        QStringList items;
        for (int i = 0; i < chooser->count(); ++i)
            items << chooser->itemText(i);
        return items;
    }

    // Picks the entry shown as text, as a user does; false when it is not offered.
    static bool choose(CommitteeMarksEditorPage *page, const QString &name, const QString &text)
    {
        QComboBox *chooser = box(page, name);
        const int index = chooser ? chooser->findText(text) : -1;
        if (index < 0 || !chooser->isEnabled())
            return false;
        chooser->setCurrentIndex(index);
        return true;
    }

    // Chooses the unit and shows its students (by "عرض الطلاب").
    void showUnit(CommitteeMarksEditorPage *page, const QString &section, const QString &subject)
    {
        ASSERT_TRUE(choose(page, u"Teacher"_s, kTeacherName));
        ASSERT_TRUE(choose(page, u"Grade"_s, u"الرابع"_s));
        ASSERT_TRUE(choose(page, u"Section"_s, section));
        ASSERT_TRUE(choose(page, u"Subject"_s, subject));
        auto *show = page->findChild<QPushButton *>(u"committeeMarksEditorShow"_s);
        ASSERT_TRUE(show && show->isEnabled());
        tap(show);
        ASSERT_TRUE(waitForStudents(page));
    }

    // The students' load has ended and its list is on the screen.
    static bool waitForStudents(CommitteeMarksEditorPage *page)
    {
        return waitFor([&] { return !page->isLoading() && shown<QLabel>(page, u"committeeMarksEditorHeading"_s); }, 30000);
    }

    // The widget of that name on the screen: a list being replaced leaves the screen at once and
    // goes later, and a new one shows once the event loop is back.
    template <typename T>
    static T *shown(CommitteeMarksEditorPage *page, const QString &name)
    {
        for (T *widget : page->findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    static QLineEdit *field(CommitteeMarksEditorPage *page, const QString &studentId)
    {
        return shown<QLineEdit>(page, u"committeeMarksEditorField-"_s + studentId);
    }

    // Replaces the field's text by typing, the field's own rules applying.
    static void type(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    // Runs a save from the control of that name; the bar's text.
    static QString save(CommitteeMarksEditorPage *page, const QString &control = u"committeeMarksEditorSave"_s)
    {
        bool ended = false;
        const auto connection = QObject::connect(page, &CommitteeMarksEditorPage::saveEnded, page, [&] { ended = true; });
        auto *button = shown<QAbstractButton>(page, control);
        EXPECT_TRUE(button && button->isEnabled()) << control.toStdString();
        if (button) {
            // A click lands where the window shows the button: scroll it into view first.
            for (QScrollArea *scroll : page->findChildren<QScrollArea *>()) {
                if (scroll->widget() && scroll->widget()->isAncestorOf(button))
                    scroll->ensureWidgetVisible(button);
            }
            QCoreApplication::processEvents();
            tap(button);
        }
        EXPECT_TRUE(waitFor([&] { return ended; }, 30000));
        QObject::disconnect(connection);
        return NorvoSnackBar::currentText(page);
    }

    static QVariantMap marksOf(const QString &recordId)
    {
        return storedCollection(u"marks"_s).value(recordId).toMap().value(u"marks"_s).toMap();
    }

    std::unique_ptr<NorvoNavigator> window;
};

struct EditorSaveCase
{
    QString student;
    QJsonObject stored;     // the marks map of its record "c1_sub1_<student>"; none when empty
    QString shown;          // the field once loaded
    std::optional<QString> typed;
    QJsonObject expected;   // the stored marks map afterwards
};

TEST_F(CommitteeMarksEditorTest, SavesEachChangedStudentWithHalfUpResultsAndNothingTheSecondTime)
{
    const QList<EditorSaveCase> cases{
        // No record: over 100 saves as 100, under the id keyed by the subject id.
        {u"st1"_s, {}, u""_s, u"150"_s, {{"f1Month1", 100}}},
        // 72.5 rounds up to 73.
        {u"st2"_s, {{"f1Month2", 75}}, u""_s, u"70"_s, {{"f1Month1", 70}, {"f1Month2", 75}, {"firstSemesterAverage", 73}}},
        // 70.67 rounds to 71; the final 75.5 to 76, a "جيد".
        {u"st3"_s, {{"f1Month2", 70}, {"midYear", 71}, {"f2Month1", 71}, {"f2Month2", 71}, {"finalExam", 80}},
         u""_s, u"70"_s,
         {{"f1Month1", 70}, {"f1Month2", 70}, {"midYear", 71}, {"f2Month1", 71}, {"f2Month2", 71}, {"finalExam", 80},
          {"firstSemesterAverage", 70}, {"secondSemesterAverage", 71}, {"annualPursuit", 71}, {"finalAverage", 76},
          {"level", "جيد"}}},
        // A cleared month mark takes the results that needed it; the other semester's stays.
        {u"st4"_s,
         {{"f1Month1", 60}, {"f1Month2", 80}, {"firstSemesterAverage", 70}, {"midYear", 70}, {"f2Month1", 70},
          {"f2Month2", 70}, {"secondSemesterAverage", 70}, {"annualPursuit", 70}, {"finalExam", 70},
          {"finalAverage", 70}, {"level", "جيد"}},
         u"60"_s, u""_s,
         {{"f1Month2", 80}, {"midYear", 70}, {"f2Month1", 70}, {"f2Month2", 70}, {"secondSemesterAverage", 70},
          {"finalExam", 70}}},
        // 79.5 shows as 80 and, untouched, is not written.
        {u"st5"_s, {{"f1Month1", 79.5}}, u"80"_s, std::nullopt, {{"f1Month1", 79.5}}},
        // A fraction stored as text is no mark.
        {u"st6"_s, {{"f1Month1", "85.5"}}, u""_s, std::nullopt, {{"f1Month1", "85.5"}}},
    };
    for (const EditorSaveCase &c : cases) {
        seedStudent(c.student, u"طالب "_s + c.student);
        if (!c.stored.isEmpty())
            seedMarks(u"c1_sub1_"_s + c.student, c.student, kMaths, c.stored);
    }
    // A record under an older id, found by its student, subject and unnamed section.
    seedStudent(u"st7"_s, u"طالب st7"_s);
    seedMarks(u"legacy7"_s, u"st7"_s, kMaths, {{"f1Month1", 40}}, {{"sectionId", ""}});

    signInAs(u"results.committee"_s);
    CommitteeMarksEditorPage *page = open(false);
    ASSERT_NO_FATAL_FAILURE(showUnit(page, u"أ"_s, kMaths));
    EXPECT_EQ(shown<QLabel>(page, u"committeeMarksEditorHeading"_s)->text(),
              u"الفصل الأول - الشهر الأول • 7 طالب"_s);
    for (const EditorSaveCase &c : cases) {
        QLineEdit *box = field(page, c.student);
        ASSERT_TRUE(box) << c.student.toStdString();
        EXPECT_EQ(box->text(), c.shown) << c.student.toStdString();
        if (c.typed)
            type(box, *c.typed);
    }
    ASSERT_TRUE(field(page, u"st7"_s));
    EXPECT_EQ(field(page, u"st7"_s)->text(), u"40"_s);
    type(field(page, u"st7"_s), u"45"_s);

    EXPECT_EQ(save(page),
              u"تم حفظ درجات 5 طالب بنجاح. الدرجة تكون من 0 إلى 100، فحُفظت بحدّها: طالب st1 (150 ← 100)."_s);
    const QVariantMap records = storedCollection(u"marks"_s);
    for (const EditorSaveCase &c : cases) {
        EXPECT_EQ(editorJson(records.value(u"c1_sub1_"_s + c.student).toMap().value(u"marks"_s).toMap()),
                  editorJson(c.expected.toVariantMap()))
            << c.student.toStdString();
    }
    const QVariantMap created = records.value(u"c1_sub1_st1"_s).toMap();
    EXPECT_EQ(created.value(u"studentName"_s).toString(), u"طالب st1"_s);
    EXPECT_EQ(created.value(u"sectionId"_s).toString(), u"c1"_s);
    EXPECT_EQ(created.value(u"subjectId"_s).toString(), u"sub1"_s);
    EXPECT_EQ(editorJson(records.value(u"legacy7"_s).toMap().value(u"marks"_s).toMap()), R"({"f1Month1":45})");
    EXPECT_FALSE(records.contains(u"c1_sub1_st7"_s));
    // The fields keep what was typed, but a value brought into 0..100 shows as stored.
    EXPECT_EQ(field(page, u"st1"_s)->text(), u"100"_s);
    EXPECT_EQ(field(page, u"st2"_s)->text(), u"70"_s);

    // Each written change is in the grade-change log, written by the same call.
    QStringList logged;
    for (const QVariant &entry : storedCollection(u"grade_change_logs"_s)) {
        const QVariantMap e = entry.toMap();
        logged << e.value(u"studentId"_s).toString() + u':' + RecordText::of(e, u"oldValue"_s) + u'>'
                      + RecordText::of(e, u"newValue"_s) + u':' + e.value(u"operation"_s).toString();
        EXPECT_EQ(e.value(u"changedByRole"_s).toString(), u"examCommittee"_s);
        EXPECT_EQ(e.value(u"teacherName"_s).toString(), u"لجنة النور"_s);
        EXPECT_EQ(e.value(u"markLabel"_s).toString(), u"الفصل الأول - الشهر الأول"_s);
    }
    logged.sort();
    EXPECT_EQ(logged, (QStringList{u"st1:>100:استبدال"_s, u"st2:>70:استبدال"_s, u"st3:>70:استبدال"_s,
                                   u"st4:60>:حذف"_s, u"st7:40>45:استبدال"_s}));

    // What was saved is the new starting point: the next save sends nothing.
    EXPECT_EQ(save(page, u"committeeMarksEditorSaveAction"_s), u"لا توجد تغييرات للحفظ."_s);
    EXPECT_EQ(storedCollection(u"marks"_s), records);
}

// A sign or a letter is no mark: the save names the students and writes none of the changes.
TEST_F(CommitteeMarksEditorTest, ASignOrALetterRefusesTheWholeSave)
{
    seedStudent(u"st1"_s, u"طالب st1"_s);
    seedStudent(u"st2"_s, u"طالب st2"_s);
    seedStudent(u"st3"_s, u"طالب st3"_s);
    signInAs(u"results.committee"_s);
    CommitteeMarksEditorPage *page = open(false);
    ASSERT_NO_FATAL_FAILURE(showUnit(page, u"أ"_s, kMaths));
    type(field(page, u"st1"_s), u"90"_s);
    type(field(page, u"st2"_s), u"-5"_s);
    type(field(page, u"st3"_s), u"ab"_s);

    EXPECT_EQ(save(page), u"لم يُحفظ شيء: الدرجة عدد صحيح من 0 إلى 100 بالأرقام فقط، بلا إشارة أو حروف. "
                          "صحّح درجة: طالب st2، طالب st3."_s);
    EXPECT_TRUE(storedCollection(u"marks"_s).isEmpty());
    EXPECT_TRUE(storedCollection(u"grade_change_logs"_s).isEmpty());
    EXPECT_EQ(field(page, u"st2"_s)->text(), u"-5"_s);
    EXPECT_EQ(field(page, u"st3"_s)->text(), u"ab"_s);

    type(field(page, u"st2"_s), u"5"_s);
    type(field(page, u"st3"_s), u""_s);
    EXPECT_EQ(save(page), u"تم حفظ درجات 2 طالب بنجاح."_s);
}

TEST_F(CommitteeMarksEditorTest, SavingWithNothingChangedWritesNothing)
{
    seedStudent(u"st1"_s, u"أمل"_s);
    seedStudent(u"st2"_s, u"باسل"_s);
    seedMarks(u"c1_sub1_st2"_s, u"st2"_s, kMaths, {{"f1Month1", 79.5}});
    const QVariantMap before = storedCollection(u"marks"_s);

    signInAs(u"results.committee"_s);
    CommitteeMarksEditorPage *page = open(false);
    ASSERT_NO_FATAL_FAILURE(showUnit(page, u"أ"_s, kMaths));
    EXPECT_EQ(save(page), u"لا توجد تغييرات للحفظ."_s);
    EXPECT_EQ(storedCollection(u"marks"_s), before);
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(shown<QPushButton>(page, u"committeeMarksEditorSave"_s)->isEnabled());
}

TEST_F(CommitteeMarksEditorTest, ASectionsRecordsComeInAFewReadsWhateverItsSize)
{
    // Of every three students: a record under its id, one under an older id, none.
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        const QString id = u"n%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        ids << id;
        seedStudent(id, u"طالب "_s + id, {{"studentNumber", i + 1}});
        if (i % 3 == 0)
            seedMarks(u"c1_sub1_"_s + id, id, kMaths, {{"f1Month1", 50 + i}});
        else if (i % 3 == 1)
            seedMarks(u"old_"_s + id, id, kMaths, {{"f1Month1", 50 + i}}, {{"sectionId", ""}});
    }

    signInAs(u"results.committee"_s);
    CommitteeMarksEditorPage *page = open(false);
    ASSERT_TRUE(choose(page, u"Teacher"_s, kTeacherName));
    ASSERT_TRUE(choose(page, u"Grade"_s, u"الرابع"_s));
    ASSERT_TRUE(choose(page, u"Section"_s, u"أ"_s));
    ASSERT_TRUE(choose(page, u"Subject"_s, kMaths));
    auto *show = page->findChild<QPushButton *>(u"committeeMarksEditorShow"_s);
    ASSERT_TRUE(show && show->isEnabled());
    const quint64 sent = HttpTransport::requestsSent();
    tap(show);
    ASSERT_TRUE(waitForStudents(page));
    EXPECT_LE(HttpTransport::requestsSent() - sent, 3u) << "the students, the records by id, the rest by student";
    for (int i = 0; i < 30; ++i) {
        QLineEdit *box = field(page, ids.at(i));
        ASSERT_TRUE(box) << i;
        EXPECT_EQ(box->text(), i % 3 == 2 ? QString() : QString::number(50 + i)) << i;
    }
}

TEST_F(CommitteeMarksEditorTest, ViewersSeeTheMarksWithoutAnyWayToChangeThem)
{
    makeAccount(u"results.founder"_s, {{"role", "investor"}, {"schoolIds", QJsonArray{"s1"}}});
    seedStudent(u"st1"_s, u"أمل"_s);
    seedMarks(u"c1_sub1_st1"_s, u"st1"_s, kMaths, {{"f1Month1", 55}, {"f1Month2", 75}});
    for (const QString &viewer : {u"results.monitor"_s, u"results.manager"_s, u"results.founder"_s}) {
        SCOPED_TRACE(viewer.toStdString());
        signInAs(viewer);
        CommitteeMarksEditorPage *page = open(true);
        EXPECT_EQ(page->findChild<QLabel *>(u"committeeMarksEditorTitle"_s)->text(), u"عرض درجات الطلاب"_s);
        ASSERT_NO_FATAL_FAILURE(showUnit(page, u"أ"_s, kMaths));
        QLineEdit *box = field(page, u"st1"_s);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), u"55"_s);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_FALSE(page->findChild<QToolButton *>(u"committeeMarksEditorSaveAction"_s));
        EXPECT_FALSE(page->findChild<QPushButton *>(u"committeeMarksEditorSave"_s));

        // Another kind loads at once.
        ASSERT_TRUE(choose(page, u"Kind"_s, u"الفصل الأول - الشهر الثاني"_s));
        ASSERT_TRUE(waitForStudents(page));
        ASSERT_TRUE(field(page, u"st1"_s));
        EXPECT_EQ(field(page, u"st1"_s)->text(), u"75"_s);
        window->popPage(page);
        ASSERT_TRUE(waitFor([&] { return !window->isAnimating(); }));
    }
}

TEST_F(CommitteeMarksEditorTest, OffersTheActiveTeachersUnitsAndListsASectionKnownByNameInNumberOrder)
{
    const QJsonObject inB{{"sectionId", ""}, {"sectionName", " ب "}};
    auto with = [&inB](QJsonObject fields) {
        for (auto it = inB.begin(); it != inB.end(); ++it)
            if (!fields.contains(it.key()))
                fields.insert(it.key(), it.value());
        return fields;
    };
    seedStudent(u"x1"_s, u"حسن"_s, with({{"studentNumber", 2}}));
    seedStudent(u"x2"_s, u"زيد"_s, with({{"studentNumber", "1"}}));
    seedStudent(u"x3"_s, u"يوسف"_s, with({}));
    seedStudent(u"x4"_s, u"بلال"_s, with({{"studentNumber", "ثلاثة"}}));
    seedStudent(u"x5"_s, u"محذوف"_s, with({{"isDeleted", true}, {"studentNumber", 0}}));
    seedStudent(u"x6"_s, u"من أ"_s);

    signInAs(u"results.committee"_s);
    CommitteeMarksEditorPage *page = open(false, {u"s1"_s, u"nowhere"_s, u"s1"_s});
    EXPECT_EQ(itemsOf(box(page, u"School"_s)), QStringList{u"مدرسة النور"_s});
    EXPECT_EQ(itemsOf(box(page, u"Teacher"_s)), QStringList{kTeacherName});
    EXPECT_FALSE(box(page, u"Grade"_s)->isEnabled());
    ASSERT_TRUE(choose(page, u"Teacher"_s, kTeacherName));
    ASSERT_TRUE(choose(page, u"Grade"_s, u"الرابع"_s));
    EXPECT_EQ(itemsOf(box(page, u"Section"_s)), (QStringList{u"أ"_s, u"ب"_s}));
    EXPECT_FALSE(box(page, u"Subject"_s)->isEnabled());
    ASSERT_TRUE(choose(page, u"Section"_s, u"ب"_s));
    EXPECT_EQ(itemsOf(box(page, u"Subject"_s)), QStringList{u"علوم"_s});
    ASSERT_NO_FATAL_FAILURE(showUnit(page, u"ب"_s, u"علوم"_s));

    QStringList names;
    for (QLabel *name : page->findChildren<QLabel *>(u"committeeMarksEditorName"_s))
        if (name->isVisible())
            names << name->text();
    EXPECT_EQ(names, (QStringList{u"زيد"_s, u"حسن"_s, u"بلال"_s, u"يوسف"_s}));

    type(field(page, u"x2"_s), u"90"_s);
    EXPECT_EQ(save(page), u"تم حفظ درجات 1 طالب بنجاح."_s);
    // No section id and no subject id: the record id starts with "_" and names the subject.
    const QVariantMap record = storedCollection(u"marks"_s).value(u"_علوم_x2"_s).toMap();
    EXPECT_EQ(editorJson(record.value(u"marks"_s).toMap()), R"({"f1Month1":90})");
    EXPECT_EQ(record.value(u"subjectName"_s).toString(), u"علوم"_s);

    // A change above clears what lies below it, the students among them.
    ASSERT_TRUE(choose(page, u"Section"_s, u"أ"_s));
    EXPECT_EQ(box(page, u"Subject"_s)->currentIndex(), -1);
    EXPECT_FALSE(field(page, u"x2"_s));
    EXPECT_FALSE(page->findChild<QPushButton *>(u"committeeMarksEditorShow"_s)->isEnabled());
}

TEST_F(CommitteeMarksEditorTest, OpensOnTheFirstSchoolByNameAndReloadsTheTeachersOnASchoolChange)
{
    makeAccount(u"results.both"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
    signInAs(u"results.both"_s);
    CommitteeMarksEditorPage *page = open(false, {u"s1"_s, u"s2"_s});
    // "مدرسة الفجر" (s2) sorts before "مدرسة النور" (s1).
    EXPECT_EQ(itemsOf(box(page, u"School"_s)), (QStringList{u"مدرسة الفجر"_s, u"مدرسة النور"_s}));
    EXPECT_EQ(box(page, u"School"_s)->currentText(), u"مدرسة الفجر"_s);
    EXPECT_EQ(itemsOf(box(page, u"Teacher"_s)), (QStringList{u"باسم"_s, kTeacherName}));
    ASSERT_TRUE(choose(page, u"Teacher"_s, kTeacherName));
    ASSERT_TRUE(choose(page, u"Grade"_s, u"الرابع"_s));
    EXPECT_EQ(itemsOf(box(page, u"Section"_s)), QStringList{u"ج"_s});

    ASSERT_TRUE(choose(page, u"School"_s, u"مدرسة النور"_s));
    ASSERT_TRUE(waitFor([&] { return itemsOf(box(page, u"Teacher"_s)) == QStringList{kTeacherName}; }, 30000));
    EXPECT_EQ(box(page, u"Teacher"_s)->currentIndex(), -1);
    EXPECT_EQ(box(page, u"Grade"_s)->count(), 0);
    EXPECT_FALSE(box(page, u"Grade"_s)->isEnabled());
}

TEST_F(CommitteeMarksEditorTest, FailedReadsShowTheirMessages)
{
    seedStudent(u"st1"_s, u"أمل"_s);
    signInAs(u"results.committee"_s);

    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    CommitteeMarksEditorPage *broken = open(false);
    EXPECT_TRUE(NorvoSnackBar::currentText(broken).startsWith(u"تعذر تحميل بيانات الدرجات: "_s))
        << NorvoSnackBar::currentText(broken).toStdString();
    window->popPage(broken);
    ASSERT_TRUE(waitFor([&] { return !window->isAnimating(); }));

    CommitteeMarksEditorPage *page = open(false);
    ASSERT_TRUE(choose(page, u"Teacher"_s, kTeacherName));
    ASSERT_TRUE(choose(page, u"Grade"_s, u"الرابع"_s));
    ASSERT_TRUE(choose(page, u"Section"_s, u"أ"_s));
    ASSERT_TRUE(choose(page, u"Subject"_s, kMaths));
    // The filtered read and its whole-collection retry both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500);
    tap(page->findChild<QPushButton *>(u"committeeMarksEditorShow"_s));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }, 30000));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر تحميل الطلاب والدرجات: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_FALSE(field(page, u"st1"_s));
    EXPECT_FALSE(shown<QLabel>(page, u"committeeMarksEditorHeading"_s));
}

TEST_F(CommitteeMarksEditorTest, ARefusedWriteStopsTheSaveAtThatStudent)
{
    seedStudent(u"a"_s, u"أمل"_s, {{"studentNumber", 1}});
    seedStudent(u"b"_s, u"باسل"_s, {{"studentNumber", 2}});
    seedStudent(u"c"_s, u"جنى"_s, {{"studentNumber", 3}});
    // A stored mark out of range gives an average the backend refuses.
    seedMarks(u"c1_sub1_b"_s, u"b"_s, kMaths, {{"f1Month2", 150}});

    signInAs(u"results.committee"_s);
    CommitteeMarksEditorPage *page = open(false);
    ASSERT_NO_FATAL_FAILURE(showUnit(page, u"أ"_s, kMaths));
    type(field(page, u"a"_s), u"60"_s);
    type(field(page, u"b"_s), u"90"_s);
    type(field(page, u"c"_s), u"70"_s);
    const QString message = save(page);
    EXPECT_TRUE(message.startsWith(u"تعذر حفظ الدرجات: "_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"firstSemesterAverage"_s)) << message.toStdString();
    EXPECT_EQ(editorJson(marksOf(u"c1_sub1_a"_s)), R"({"f1Month1":60})");
    EXPECT_EQ(editorJson(marksOf(u"c1_sub1_b"_s)), R"({"f1Month2":150})");
    EXPECT_FALSE(storedCollection(u"marks"_s).contains(u"c1_sub1_c"_s));

    // The written student counts as saved: the next save tries the others only.
    type(field(page, u"b"_s), u""_s);
    EXPECT_EQ(save(page), u"تم حفظ درجات 1 طالب بنجاح."_s);
    EXPECT_EQ(editorJson(marksOf(u"c1_sub1_c"_s)), R"({"f1Month1":70})");
}

} // namespace
