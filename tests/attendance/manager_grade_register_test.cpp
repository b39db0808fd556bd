// The manager's general grade register against the stand-in, signed in as a manager of the school:
// the assignment rows and choices from the teachers' records, the marks lookup, how marks print,
// the pages of a section and the file name; screens offscreen, PDFs read back as text.
#include "attendance/manager_grade_register_page.h"
#include "attendance/manager_grade_register_pdf.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using RegisterPage = ManagerGradeRegisterPage;

const QString kRegisterPassword = u"grade-register-pass"_s;
const QString kRegisterSchool = u"مدرسة النور"_s;
// Seeded students get this grade unless they name one. The expected file names and the sheet's
// heading line spell the word out as literals, so they have to change together with this value.
const QString kRegisterGrade = u"الأول"_s;

// Builds one assignment entry as it sits in a teacher's record. An entry meant to be left out is
// made by passing another school ("s2"), an empty subject, or a record of a teacher who isn't
// active.
QJsonObject registerEntry(const QString &grade, const QString &section, const QString &sectionId, const QString &subject,
                  const QString &schoolId = u"s1"_s)
{
    return {{"schoolId", schoolId}, {"gradeName", grade}, {"sectionName", section}, {"sectionId", sectionId},
            {"subject", subject}};
}

// Reads one page as text lines, each passed through comparable(). Expected text has to go through
// the same function before it is compared, as registerCountOf and the name search in the preview
// test do.
QStringList registerLines(const QByteArray &pdf, int page)
{
    QStringList lines;
    for (const QString &line : NorvoPdfReader(pdf).textLines(page))
        lines << NorvoPdfArabic::comparable(line);
    return lines;
}

// Matches whole lines, not parts of them: counting "43 زيد" finds a row only if nothing else was
// printed on it. A row's blank mark cells must therefore leave no text behind.
int registerCountOf(const QStringList &lines, const QString &line)
{
    return int(lines.count(NorvoPdfArabic::comparable(line)));
}

// Gives each test a signed-in manager of school s1 and a navigator with no register page on it
// yet. Tests seed their teachers, students and marks first and then call open(), which waits for
// the page to finish loading them.
class GradeRegister : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The school listed here is the one open() passes to the page, and the one teacher() and
        // student() write into their records.
        seedAccount(u"gradermgr"_s, kRegisterPassword, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"gradermgr"_s, kRegisterPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(700, 1000);
        // A blank page at the bottom, so the register page is pushed on top of something and the
        // preview on top of that.
        window->push(new QWidget);
        // The key holds a plain pointer and doesn't own the window, which stays with the
        // unique_ptr.
        NorvoAppNavigator::key() = window.get();
        window->show();
    }
    void TearDown() override
    {
        // Cleared before the window is destroyed, otherwise the global key would point at a dead
        // navigator. The base class is torn down last, in the reverse order of SetUp.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    // Seeds a teacher of s1. The four fields set here overwrite the same keys in extra, so extra
    // is only good for other fields such as isActive; left out, the record has no isActive at all,
    // which the register treats as active.
    static void teacher(const QString &id, const QString &name, const QJsonArray &assignments, QJsonObject extra = {})
    {
        extra.insert(u"role"_s, u"teacher"_s);
        extra.insert(u"fullName"_s, name);
        extra.insert(u"schoolIds"_s, QJsonArray{"s1"});
        extra.insert(u"assignments"_s, assignments);
        seedUser(id, extra);
    }
    // Seeds a student of s1. Grade and section are filled in only when the caller gives none, so
    // {{"fullName", "زيد"}} alone lands in grade الأول, section أ.
    static void student(const QString &id, QJsonObject fields)
    {
        fields.insert(u"schoolId"_s, u"s1"_s);
        if (!fields.contains(u"gradeName"_s))
            fields.insert(u"gradeName"_s, kRegisterGrade);
        if (!fields.contains(u"sectionName"_s))
            fields.insert(u"sectionName"_s, u"أ"_s);
        StandIn::seedDocument(u"students"_s, id, fields);
    }
    // Seeds a marks record under exactly the id given. The id matters: the lookup first tries
    // section id, subject and student id joined by underscores, and uses the section and subject
    // in fields only for records stored under other ids.
    static void marks(const QString &id, const QString &studentId, QJsonObject fields, const QJsonObject &values)
    {
        fields.insert(u"studentId"_s, studentId);
        fields.insert(u"marks"_s, values);
        StandIn::seedDocument(u"marks"_s, id, fields);
    }

    // Waits for the slide-in and the loading both to end, because taps and lookups need a settled
    // page. A timeout is recorded as a failure but the page is still returned, so the test goes
    // on.
    RegisterPage *open()
    {
        page = new RegisterPage(u"s1"_s, kRegisterSchool);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && !page->isLoading(); }));
        return page;
    }

    // Presses the button, waits for the preview, closes it and hands back its bytes and name.
    struct Shown
    {
        QByteArray bytes;
        QString fileName;
        QString title;
    };
    // Also checks the busy state on the way: while the preview is open the button shows its
    // waiting text and the grade box is locked, and both the flag and the button text must be back
    // to normal after closing. Without a preview it records the snack bar's text and returns an
    // empty Shown.
    Shown preview()
    {
        tap(findShown<QPushButton>(page, u"gradeRegisterPreview"_s));
        NorvoPdfPreviewPage *shown = nullptr;
        if (!waitUntil([&] {
                // The cast gives null while any other page is on top, so the wait lasts until the
                // preview has really been pushed.
                shown = qobject_cast<NorvoPdfPreviewPage *>(window->top());
                return shown && !window->isAnimating();
            })) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        EXPECT_TRUE(page->isPreviewing());
        // The register page lies under the preview here, so its widgets are fetched with plain
        // findChild, which doesn't ask whether they are visible.
        EXPECT_EQ(page->findChild<QPushButton *>(u"gradeRegisterPreview"_s)->text(), u"جاري تجهيز المعاينة..."_s);
        EXPECT_FALSE(page->findChild<QComboBox *>(u"gradeRegisterGrade"_s)->isEnabled());
        // Copied out before the pop, since the preview page may not outlive it.
        Shown result{shown->bytes(), shown->fileName(), shown->title()};
        window->pop();
        EXPECT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating() && !page->isPreviewing(); }));
        EXPECT_EQ(findShown<QPushButton>(page, u"gradeRegisterPreview"_s)->text(), u"معاينة PDF"_s);
        return result;
    }

    // Flattens rows to "teacher/subject", keeping order and repeats, so one comparison checks
    // filtering, duplicates and sorting together.
    static QStringList subjectsOf(const QList<RegisterPage::Assignment> &rows)
    {
        QStringList out;
        for (const RegisterPage::Assignment &row : rows)
            out << row.teacherName + u'/' + row.subject;
        return out;
    }

    std::unique_ptr<NorvoNavigator> window;
    // A QPointer, so it turns null if the page is destroyed rather than dangling.
    QPointer<RegisterPage> page;
};

} // namespace

TEST(GradeRegisterPdf, MarksPrintAsStoredWithTheOlderKeysAsFallback)
{
    struct Case
    {
        const char *name;
        QVariant value;
        QString printed;
    };
    // A whole number loses its decimals (95.0 gives 95) and a fraction gets two (87.5 gives
    // 87.50). Zero is a mark and prints, while a missing value and a null stay blank. Text is only
    // trimmed, never reformatted, so "95.0" keeps its decimal.
    const Case cases[] = {
        {"missing", QVariant(), u""_s},
        {"null", QVariant::fromValue(nullptr), u""_s},
        {"whole double", 95.0, u"95"_s},
        {"fraction", 87.5, u"87.50"_s},
        {"integer", 7, u"7"_s},
        {"zero", 0.0, u"0"_s},
        {"text trimmed", u"  غائب "_s, u"غائب"_s},
        {"numeric text kept", u"95.0"_s, u"95.0"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ManagerGradeRegisterPdf::markText(c.value), c.printed) << c.name;

    // f1Month1 is absent, so its older key f1Month1Total supplies 40; f1Month2 is present, so its
    // 41 wins over the 99 under f1Month2Total. The row has twelve cells: number, name and ten
    // marks, blank where nothing is stored. The student's own number 12 is used instead of
    // position 3.
    const QVariantMap marks{{u"f1Month1Total"_s, 40.0}, {u"f1Month2"_s, 41.0}, {u"f1Month2Total"_s, 99.0},
                            {u"firstSemesterAverage"_s, 40.5}, {u"finalAverage"_s, u"ناجح"_s}};
    EXPECT_EQ(ManagerGradeRegisterPdf::row({{u"studentNumber"_s, 12}, {u"fullName"_s, u"أحمد"_s}}, 3, marks),
              (QStringList{u"12"_s, u"أحمد"_s, u"40"_s, u"41"_s, u"40.50"_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s,
                           u"ناجح"_s}));
    // No number: the position; no full name: the name, else "طالب".
    EXPECT_EQ(ManagerGradeRegisterPdf::row({{u"name"_s, u"بلال"_s}}, 3, {}).mid(0, 2), (QStringList{u"3"_s, u"بلال"_s}));
    // A full name of blanks counts as missing.
    EXPECT_EQ(ManagerGradeRegisterPdf::row({{u"fullName"_s, u"  "_s}}, 4, {}).mid(0, 2), (QStringList{u"4"_s, u"طالب"_s}));
}

// Each forbidden sign becomes its own underscore, while a run of blanks becomes a single one, and
// the ends aren't trimmed. In the third case the closing quote, the blank and "<" give three
// underscores in a row. An empty name falls back to "عام".
TEST(GradeRegisterPdf, SafeNamesKeepNoPathOrQuotingSigns)
{
    const std::pair<QString, QString> cases[] = {
        {u"الأول"_s, u"الأول"_s},
        {u"أ/ب\\ج:د"_s, u"أ_ب_ج_د"_s},
        {u"\"علي\" <حسن> |?*"_s, u"_علي___حسن_____"_s},
        {u"  الثاني   المتوسط "_s, u"_الثاني_المتوسط_"_s},
        {u""_s, u"عام"_s},
    };
    for (const auto &[input, safe] : cases)
        EXPECT_EQ(RegisterPage::_safeName(input), safe) << input.toStdString();
}

TEST_F(GradeRegister, RowsAndChoicesComeFromTheActiveTeachersAssignments)
{
    // Of the eight entries four survive. The repeated maths entry is merged, and the entry of s2,
    // the one with an empty subject and the plain string are dropped. The section " ب " is
    // trimmed, and the Arabic entry counts although it names its subject under subjectName and has
    // no section id.
    teacher(u"t_sami"_s, u"سامي"_s,
            {registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"رياضيات"_s), registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"رياضيات"_s),
             registerEntry(kRegisterGrade, u" ب "_s, u"b1"_s, u"علوم"_s), registerEntry(u"الثاني"_s, u"أ"_s, u"a2"_s, u"رياضيات"_s),
             registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"فيزياء"_s, u"s2"_s), registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u""_s),
             QJsonObject{{"schoolId", "s1"}, {"gradeName", kRegisterGrade}, {"sectionName", "أ"}, {"subjectName", "عربي"}},
             u"not an entry"_s});
    teacher(u"t_adel"_s, u"عادل"_s, {registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"رياضيات"_s)}, {{"isActive", true}});
    teacher(u"t_gone"_s, u"غائب"_s, {registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"تاريخ"_s)}, {{"isActive", false}});
    // Seeded directly because teacher() would force the teacher role; a manager's assignments must
    // not become rows.
    seedUser(u"mgr2"_s, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}},
                         {"assignments", QJsonArray{registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"إدارة"_s)}}});

    open();
    // Sorted by grade, section, teacher and then subject, which is why عادل's maths comes after
    // both subjects of سامي in section أ.
    EXPECT_EQ(subjectsOf(page->assignments()),
              (QStringList{u"سامي/رياضيات"_s, u"سامي/عربي"_s, u"عادل/رياضيات"_s, u"سامي/علوم"_s,
                           u"سامي/رياضيات"_s}));
    EXPECT_EQ(page->gradeOptions(), (QStringList{kRegisterGrade, u"الثاني"_s}));
    EXPECT_EQ(page->chosenGrade(), kRegisterGrade);
    EXPECT_EQ(page->sectionOptions(), (QStringList{u"أ"_s, u"ب"_s}));
    EXPECT_EQ(page->chosenSection(), u"أ"_s);
    EXPECT_EQ(page->chosenTeacher(), RegisterPage::kAllTeachers);
    // سامي has several rows but is offered once.
    ASSERT_EQ(page->teacherOptions().size(), 2);
    EXPECT_EQ(page->teacherOptions().at(0).id, u"t_sami"_s);
    EXPECT_EQ(page->teacherOptions().at(1).name, u"عادل"_s);

    // On screen: the heading and one card per selected subject, two teachers of one subject included.
    EXPECT_EQ(shownText(page, u"gradeRegisterHeading"_s), u"المواد والمدرسون في السجل"_s);
    EXPECT_EQ(shownText(page, u"gradeRegisterSubject_0"_s), u"رياضيات"_s);
    EXPECT_EQ(shownText(page, u"gradeRegisterTeacher_0"_s), u"أ. سامي"_s);
    EXPECT_EQ(shownText(page, u"gradeRegisterSubject_2"_s), u"رياضيات"_s);
    EXPECT_EQ(shownText(page, u"gradeRegisterTeacher_2"_s), u"أ. عادل"_s);
    auto *teacherBox = findShown<QComboBox>(page, u"gradeRegisterTeacher"_s);
    ASSERT_TRUE(teacherBox);
    // Two teachers plus the entry for all of them at index 0, so index 2 is عادل.
    EXPECT_EQ(teacherBox->count(), 3);
    EXPECT_EQ(teacherBox->itemText(0), u"كل المدرسين"_s);

    // One teacher, then another section: back to all teachers.
    teacherBox->activated(2);
    EXPECT_EQ(page->chosenTeacher(), u"t_adel"_s);
    EXPECT_EQ(subjectsOf(page->selectedAssignments()), QStringList{u"عادل/رياضيات"_s});
    EXPECT_EQ(shownText(page, u"gradeRegisterHeading"_s), u"مواد المدرس المختار"_s);
    EXPECT_EQ(page->_fileName(), u"سجل_درجات_الأول_أ_عادل.pdf"_s);
    // Emitting activated doesn't move the box's own current index, so the page has to go by the
    // index that comes with the signal.
    findShown<QComboBox>(page, u"gradeRegisterSection"_s)->activated(1);
    EXPECT_EQ(page->chosenSection(), u"ب"_s);
    EXPECT_EQ(page->chosenTeacher(), RegisterPage::kAllTeachers);
    EXPECT_EQ(page->_fileName(), u"سجل_درجات_الأول_ب_كل_المدرسين.pdf"_s);

    // A grade chooses its first section.
    findShown<QComboBox>(page, u"gradeRegisterGrade"_s)->activated(1);
    EXPECT_EQ(page->chosenSection(), u"أ"_s);
    EXPECT_EQ(subjectsOf(page->selectedAssignments()), QStringList{u"سامي/رياضيات"_s});
}

TEST_F(GradeRegister, RowsFollowTheAcademicOrderOfGradesRatherThanTheirSpelling)
{
    // By spelling the sixth primary would come after the second intermediate.
    teacher(u"t_sami"_s, u"سامي"_s,
            {registerEntry(u"الثاني المتوسط"_s, u"أ"_s, u"m2"_s, u"رياضيات"_s),
             registerEntry(u"السادس الابتدائي"_s, u"أ"_s, u"p6"_s, u"علوم"_s),
             registerEntry(u"الأول الابتدائي"_s, u"ب"_s, u"p1b"_s, u"عربي"_s),
             registerEntry(u"الأول الابتدائي"_s, u"أ"_s, u"p1a"_s, u"عربي"_s)});
    teacher(u"t_adel"_s, u"عادل"_s, {registerEntry(u"السادس الابتدائي"_s, u"أ"_s, u"p6"_s, u"تاريخ"_s)});

    open();
    QStringList order;
    for (const RegisterPage::Assignment &row : page->assignments())
        order << row.gradeName + u'/' + row.sectionName + u'/' + row.teacherName + u'/' + row.subject;
    // The sixth primary shows that teacher ranks before subject: سامي/علوم stands ahead of
    // عادل/تاريخ, although تاريخ would sort before علوم.
    EXPECT_EQ(order, (QStringList{u"الأول الابتدائي/أ/سامي/عربي"_s, u"الأول الابتدائي/ب/سامي/عربي"_s,
                                  u"السادس الابتدائي/أ/سامي/علوم"_s, u"السادس الابتدائي/أ/عادل/تاريخ"_s,
                                  u"الثاني المتوسط/أ/سامي/رياضيات"_s}));
    EXPECT_EQ(page->gradeOptions(),
              (QStringList{u"الأول الابتدائي"_s, u"السادس الابتدائي"_s, u"الثاني المتوسط"_s}));
}

TEST_F(GradeRegister, WithoutAssignmentsTheEmptyTextShows)
{
    // The teacher belongs to s1 but the only assignment is for s2: the school is checked on each
    // entry, not just on the teacher.
    teacher(u"t_other"_s, u"سامي"_s, {registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"رياضيات"_s, u"s2"_s)});
    open();
    EXPECT_TRUE(page->assignments().isEmpty());
    EXPECT_EQ(shownText(page, u"gradeRegisterEmpty"_s), u"لا توجد مواد مرتبطة بمدرسي هذه المدرسة بعد."_s);
    // Without rows the button isn't shown at all, rather than shown disabled.
    EXPECT_FALSE(findShown<QPushButton>(page, u"gradeRegisterPreview"_s));
}

TEST_F(GradeRegister, MarksAreFoundByIdThenByStudentAndNeverFromAnotherSubject)
{
    student(u"st1"_s, {{"fullName", "أحمد"}});
    student(u"st2"_s, {{"fullName", "بلال"}});
    student(u"st3"_s, {{"fullName", "جمال"}});
    student(u"st4"_s, {{"fullName", "داود"}});
    student(u"st5"_s, {{"fullName", "هادي"}});
    // Carries no section or subject fields; the id alone identifies it. It must win over the next
    // record, which matches by its fields and would give 10.
    marks(u"a1_رياضيات_st1"_s, u"st1"_s, {}, {{"finalExam", 90}});
    marks(u"st1_other"_s, u"st1"_s, {{"sectionId", "a1"}, {"subjectName", "رياضيات"}}, {{"finalExam", 10}});
    // Stored under another id: the second query, section and subject matched.
    marks(u"old_st2_a"_s, u"st2"_s, {{"subjectSectionId", "zz"}, {"subject", "رياضيات"}}, {{"finalExam", 11}});
    // Both records of st2 name the right subject, but only this one has section a1, so 22 is
    // expected and not 11.
    marks(u"old_st2_b"_s, u"st2"_s, {{"sectionId", "a1"}, {"subjectName", "رياضيات"}}, {{"finalExam", 22}});
    // The only record, of another subject: never printed under this one.
    marks(u"st3_science"_s, u"st3"_s, {{"sectionId", "zz"}, {"subjectName", "علوم"}}, {{"finalExam", 33}});
    // The only record, of this subject in another section, or naming no subject: taken.
    marks(u"st4_old"_s, u"st4"_s, {{"sectionId", "zz"}, {"subjectName", "رياضيات"}}, {{"finalExam", 44}});
    marks(u"st5_plain"_s, u"st5"_s, {{"sectionId", "zz"}}, {{"finalExam", 55}});

    // st9 has no record, and an empty student id must give an empty result too.
    const std::pair<QString, QVariant> cases[] = {
        {u"st1"_s, 90}, {u"st2"_s, 22}, {u"st3"_s, QVariant()}, {u"st4"_s, 44}, {u"st5"_s, 55}, {u"st9"_s, QVariant()},
        {u""_s, QVariant()},
    };
    for (const auto &[studentId, expected] : cases) {
        const QVariantMap found = wait(RegisterPage::_marksForStudent(studentId, u"رياضيات"_s, u"a1"_s));
        EXPECT_EQ(found.value(u"finalExam"_s).toInt(), expected.toInt()) << studentId.toStdString();
        // A missing mark and an invalid expectation both read as 0 through toInt(), so this check
        // is what tells "no record" from a stored mark.
        EXPECT_EQ(found.isEmpty(), !expected.isValid()) << studentId.toStdString();
    }
}

TEST_F(GradeRegister, PreviewPrintsTheSectionInNumberOrderWithItsHeaderOnEveryPage)
{
    // Two subjects in one section make two sheets with the same students.
    teacher(u"t_sami"_s, u"سامي"_s, {registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"رياضيات"_s), registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"علوم"_s)});
    // Numbered students first by number, then the unnumbered by name; blanks around the section kept out.
    student(u"st_b"_s, {{"fullName", "باسم"}, {"studentNumber", "2"}});
    student(u"st_a"_s, {{"fullName", "أنس"}, {"studentNumber", 1}, {"sectionName", " أ "}});
    student(u"st_z"_s, {{"fullName", "زيد"}});
    // "x" isn't a number, so this student sorts among the unnumbered, yet the stored text is still
    // what gets printed.
    student(u"st_y"_s, {{"fullName", "ياسر"}, {"studentNumber", "x"}});
    student(u"st_other"_s, {{"fullName", "غريب"}, {"sectionName", "ب"}});
    // Forty more rows, numbered 100 to 139, make each sheet run over several pages and bring the
    // section to 44 students.
    for (int i = 0; i < 40; ++i)
        student(u"st_n"_s + QString::number(i), {{"fullName", u"طالب رقم "_s + QString::number(100 + i)},
                                                 {"studentNumber", 100 + i}});
    marks(u"a1_رياضيات_st_a"_s, u"st_a"_s, {}, {{"f1Month1", 95.0}, {"midYear", 87.5}});

    open();
    saveScreenshot(window.get(), u"manager_grade_register"_s);
    const Shown shown = preview();
    NorvoPdfReader(shown.bytes).renderPage(0, 96).save(
        QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots/manager_grade_register_pdf.png"_s);
    EXPECT_EQ(shown.fileName, u"سجل_درجات_الأول_أ_كل_المدرسين.pdf"_s);
    EXPECT_EQ(shown.title, u"معاينة سجل الدرجات العام"_s);

    const NorvoPdfReader reader(shown.bytes);
    ASSERT_GE(reader.pageCount(), 4) << "two sheets of several pages each";
    const QString header = ManagerGradeRegisterPdf::columnHeaders().join(u' ');
    QStringList all;
    // Holds for each page the sheet it belongs to, 0 for maths and 1 for science.
    QList<int> sheetOfPage;
    // This page is an index and hides the fixture's member of the same name inside the loop.
    for (int page = 0; page < reader.pageCount(); ++page) {
        const QStringList lines = registerLines(shown.bytes, page);
        SCOPED_TRACE(testing::Message() << "page " << page << ": " << lines.join(u" / "_s).toStdString());
        EXPECT_EQ(registerCountOf(lines, kRegisterSchool), 1);
        EXPECT_EQ(registerCountOf(lines, u"سجل الدرجات العام"_s), 1);
        const int maths = registerCountOf(lines, u"الصف: الأول    |    الشعبة: أ    |    المدرس: سامي    |    المادة: رياضيات"_s);
        const int science = registerCountOf(lines, u"الصف: الأول    |    الشعبة: أ    |    المدرس: سامي    |    المادة: علوم"_s);
        // Exactly one subject line on each page, so no page mixes the two sheets; the sheet number
        // below relies on it.
        ASSERT_EQ(maths + science, 1);
        const int sheet = maths ? 0 : 1;
        // Has to be worked out before the page is added to the list, or no page would count as the
        // first of its sheet.
        const bool firstOfSheet = !sheetOfPage.contains(sheet);
        sheetOfPage << sheet;
        EXPECT_EQ(registerCountOf(lines, header), firstOfSheet ? 1 : 0) << "the table header once per sheet";
        if (sheet == 0)
            all += lines;
    }
    // Each sheet runs over several pages, the second beginning on a page of its own.
    EXPECT_GE(sheetOfPage.count(0), 2);
    EXPECT_GE(sheetOfPage.count(1), 2);
    // With pages 0, 0, 1, 1 the last maths page is 1 and the first science page 2: the sheets
    // follow each other without mixing.
    EXPECT_EQ(sheetOfPage.lastIndexOf(0) + 1, sheetOfPage.indexOf(1));

    // The first sheet's rows in order; unnumbered students numbered by their position.
    QStringList order;
    for (const QString &line : all) {
        // One name stands for the forty, the last of them, and غريب from section ب is searched for
        // to prove that it never appears.
        for (const QString &name : {u"أنس"_s, u"باسم"_s, u"طالب رقم 139"_s, u"زيد"_s, u"ياسر"_s, u"غريب"_s}) {
            if (line.contains(NorvoPdfArabic::comparable(name)))
                order << name;
        }
    }
    EXPECT_EQ(order, (QStringList{u"أنس"_s, u"باسم"_s, u"طالب رقم 139"_s, u"زيد"_s, u"ياسر"_s}));
    EXPECT_EQ(registerCountOf(all, u"1 أنس 95 87.50"_s), 1) << all.join(u'\n').toStdString();
    // Two low numbers and the forty come first, so زيد is in position 43.
    EXPECT_EQ(registerCountOf(all, u"43 زيد"_s), 1);
    EXPECT_EQ(registerCountOf(all, u"x ياسر"_s), 1);
}

TEST_F(GradeRegister, ASectionWithoutStudentsIsRefusedAndTheScreenStaysUsable)
{
    teacher(u"t_sami"_s, u"سامي"_s, {registerEntry(kRegisterGrade, u"أ"_s, u"a1"_s, u"رياضيات"_s)});
    // The grade does have a student, only in section ب, while the page opens on section أ.
    student(u"st_b"_s, {{"fullName", "باسم"}, {"sectionName", "ب"}});
    open();
    tap(findShown<QPushButton>(page, u"gradeRegisterPreview"_s));
    ASSERT_TRUE(waitUntil([&] { return !page->isPreviewing(); }));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()),
              u"تعذر فتح معاينة سجل الدرجات: لا يوجد طلاب في الشعبة المختارة."_s);
    // No preview was pushed, and the button must be usable again after the refusal.
    EXPECT_EQ(window->top(), page.data());
    EXPECT_TRUE(findShown<QPushButton>(page, u"gradeRegisterPreview"_s)->isEnabled());
}
