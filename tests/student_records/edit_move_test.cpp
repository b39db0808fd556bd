// Editing and moving a student: the selectors and their rules, the fields a save writes to the
// student's record and its sign-in account's row, refused saves and failed writes, against the
// stand-in as the signed-in manager.
#include "student_records/manager_student_edit_move_page.h"
#include "student_records_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

namespace {

// Opens the edit and move page on a seeded student and works it as a user would. A test seeds the
// student with seedPlacedStudent(), then calls open(), which reads that record and hooks up
// lastSave, then choose() for the selectors from school down to section, and save(), which returns
// what the page reported. The outcome is read from the stored rows, the message bar and the
// window's top page. The lists arrive one by one, so loaded() has to come before a selector is
// read.
class EditMoveTest : public StudentRecordsTest
{
protected:
    void SetUp() override
    {
        // The base comes first: the seeds below go into what it sets up.
        StudentRecordsTest::SetUp();
        // sch1: two grades with a subject row each, sections of both; sch2: one grade, one section.
        seedGrade(u"g1"_s, u"sch1"_s, u"الأول"_s, {{"isGradeHeader", true}});
        // Shares its name with g1. The grade selector's values are names, not ids, so both rows
        // make one entry.
        seedGrade(u"g1math"_s, u"sch1"_s, u"الأول"_s, {{"subject", "رياضيات"}, {"isGradeHeader", false}});
        seedGrade(u"g2"_s, u"sch1"_s, u"الثاني"_s);
        seedSection(u"s1a"_s, u"sch1"_s, u"الأول"_s, u"أ"_s,
                    {{"schoolName", kSchool1}, {"gradeId", "g1"}, {"teacherId", "t1"}, {"teacherName", "أستاذ أ"},
                     {"subject", "عام"}});
        seedSection(u"s1b"_s, u"sch1"_s, u"الأول"_s, u"ب"_s,
                    {{"schoolName", kSchool1}, {"gradeId", "g1"}, {"teacherId", "t2"}, {"teacherName", "أستاذ ب"},
                     {"subject", "عام"}});
        // No subject here, so a move into this section keeps the student's own.
        seedSection(u"s2a"_s, u"sch1"_s, u"الثاني"_s, u"أ"_s,
                    {{"schoolName", kSchool1}, {"gradeId", "g2"}, {"teacherId", "t3"}, {"teacherName", "أستاذ ج"}});
        seedGrade(u"g5"_s, u"sch2"_s, u"الخامس"_s);
        // A section with no grade id, subject or teacher of its own.
        seedSection(u"s5a"_s, u"sch2"_s, u"الخامس"_s, u"أ"_s, {{"schoolName", kSchool2}});
    }

    // A student of sch1's first grade, section أ, with a mark, an attendance and a note row there.
    void seedPlacedStudent(const QString &id, QJsonObject fields = {})
    {
        // Defaults for a student placed in s1a; anything the caller passes in fields wins over
        // them.
        const QJsonObject placed{{"fullName", "أحمد علي"}, {"note", "ملاحظة قديمة"}, {"schoolName", kSchool1},
                                 {"gradeId", "g1"}, {"gradeName", "الأول"}, {"grade", "الأول"},
                                 {"sectionId", "s1a"}, {"sectionName", "أ"}, {"subject", "عام"},
                                 {"teacherId", "t1"}, {"teacherName", "أستاذ أ"}, {"studentNumber", 4},
                                 {"isActive", true}};
        for (auto it = placed.begin(); it != placed.end(); ++it) {
            if (!fields.contains(it.key()))
                fields.insert(it.key(), it.value());
        }
        seedStudent(id, u"sch1"_s, fields);
        // One row each with a known id, such as marks-st1, so that a save test can check that a
        // move leaves them under the old section.
        for (const QString &collection : {u"marks"_s, u"attendance"_s, u"behavior_notes"_s})
            seedDocument(collection, collection + u"-"_s + id,
                         {{"studentId", id}, {"schoolId", "sch1"}, {"sectionId", "s1a"}, {"sectionName", "أ"}});
    }

    ManagerStudentEditMovePage *open(const QString &studentId,
                                     QStringList schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        // The page gets the record as it is stored now, so the student has to be seeded before
        // this.
        auto *page = new ManagerStudentEditMovePage(schoolIds, studentDocument(studentId));
        // The page is the context object, so the connection ends with it. The slot writes to the
        // fixture, where save() picks the answer up.
        QObject::connect(page, &ManagerStudentEditMovePage::saveFinished, page,
                         [this](bool saved) { lastSave = saved; });
        show(page);
        // Only the school list is awaited; tests that read grades or sections wait for those
        // themselves.
        EXPECT_TRUE(loaded(page, u"editMoveSchool"_s));
        return page;
    }

    // Whether the selector shows its list (its first list arrived), within the hang limit.
    bool loaded(ManagerStudentEditMovePage *page, const QString &name)
    {
        // A progress bar stands in for a selector until its list arrives, so a shown combo box
        // means loaded.
        return waitUntil([&] { return findShown<QComboBox>(page, name) != nullptr; });
    }

    static QComboBox *box(ManagerStudentEditMovePage *page, const QString &name)
    {
        // Null while the selector is loading or hidden, which tests use to show that it is gone.
        return findShown<QComboBox>(page, name);
    }

    static QStringList labels(ManagerStudentEditMovePage *page, const QString &name)
    {
        QStringList out;
        if (QComboBox *b = box(page, name)) {
            for (int i = 0; i < b->count(); ++i)
                out << b->itemText(i);
        }
        return out;
    }

    // The values behind the labels: ids for schools and sections, names for grades.
    static QStringList values(ManagerStudentEditMovePage *page, const QString &name)
    {
        QStringList out;
        if (QComboBox *b = box(page, name)) {
            for (int i = 0; i < b->count(); ++i)
                out << b->itemData(i).toString();
        }
        return out;
    }

    // The value the selector shows as chosen (empty when none).
    static QString current(ManagerStudentEditMovePage *page, const QString &name)
    {
        QComboBox *b = box(page, name);
        // With no entry chosen currentData() is an invalid variant, whose text is empty.
        return b ? b->currentData().toString() : QString();
    }

    // Chooses the entry of that value as the user does.
    void choose(ManagerStudentEditMovePage *page, const QString &name, const QString &value)
    {
        // An assertion in a helper ends only the helper; the test itself goes on after the
        // failure.
        ASSERT_TRUE(loaded(page, name)) << name.toStdString();
        QComboBox *b = box(page, name);
        const int index = b->findData(value);
        // findData() gives -1 for a value that is not offered.
        ASSERT_GE(index, 0) << name.toStdString() << " has no " << value.toStdString();
        b->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex(), so it is sent by
        // hand for the page to react.
        Q_EMIT b->activated(index);
    }

    // Presses save and waits until the press is handled; whether it saved.
    bool save(ManagerStudentEditMovePage *page)
    {
        // Forgets the previous press; otherwise the wait below would end at once with an old
        // answer.
        lastSave.reset();
        if (NorvoSnackBar *bar = NorvoSnackBar::current(window.get()))
            bar->hide(); // the next message is this save's
        auto *button = findShown<QPushButton>(page, u"editMoveSave"_s);
        EXPECT_TRUE(button && button->isEnabled());
        // An ASSERT cannot stand in a function that returns a value, so a missing button is
        // reported above and the helper left here.
        if (!button)
            return false;
        button->click();
        EXPECT_TRUE(waitUntil([&] { return lastSave.has_value(); }));
        // False also when the wait ran out, which the check above has then reported.
        return lastSave.value_or(false);
    }

    // Empty until a page opened through open() reports a press; true when it saved. A page built
    // by hand does not fill it.
    std::optional<bool> lastSave;
};

// ---------------------------------------------------------------------------------------------
// The form

TEST_F(EditMoveTest, StartsFromTheStudentsNameNoteAndPlacement)
{
    seedPlacedStudent(u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    // Grades and sections arrive separately from the schools, so each is awaited.
    ASSERT_TRUE(loaded(page, u"editMoveGrade"_s));
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));

    EXPECT_EQ(find<QLineEdit>(page, u"editMoveName"_s)->text(), u"أحمد علي"_s);
    EXPECT_EQ(find<QPlainTextEdit>(page, u"editMoveNote"_s)->toPlainText(), u"ملاحظة قديمة"_s);
    EXPECT_EQ(current(page, u"editMoveSchool"_s), u"sch1"_s);
    EXPECT_EQ(current(page, u"editMoveGrade"_s), u"الأول"_s);
    EXPECT_EQ(current(page, u"editMoveSection"_s), u"s1a"_s);
    EXPECT_EQ(labels(page, u"editMoveSchool"_s), (QStringList{kSchool1, kSchool2}));
    EXPECT_EQ(shownText(page, u"editMoveTitle"_s), u"تعديل / نقل طالب"_s);
    EXPECT_EQ(findShown<QPushButton>(page, u"editMoveSave"_s)->text(), u"حفظ التعديل والنقل"_s);
    saveScreenshot(window.get(), u"edit_move_form"_s);
}

TEST_F(EditMoveTest, ASchoolChangeEmptiesGradeAndSectionAndHidesTheSectionsUntilAGradeIsChosen)
{
    seedPlacedStudent(u"st1"_s);
    // Kept to show that the refused saves below leave the whole record untouched.
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));

    choose(page, u"editMoveSchool"_s, u"sch2"_s);
    // No wait here: the section selector must be gone as soon as the school changes.
    EXPECT_EQ(box(page, u"editMoveSection"_s), nullptr);
    ASSERT_TRUE(loaded(page, u"editMoveGrade"_s));
    EXPECT_EQ(values(page, u"editMoveGrade"_s), QStringList{u"الخامس"_s});
    // The only grade on offer is still not chosen for the user.
    EXPECT_EQ(current(page, u"editMoveGrade"_s), QString());

    // First refused for the missing grade, then below for the missing section, with the same
    // message.
    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), u"أكمل الاسم والمدرسة والصف والشعبة"_s);

    choose(page, u"editMoveGrade"_s, u"الخامس"_s);
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    EXPECT_EQ(current(page, u"editMoveSection"_s), QString());
    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), u"أكمل الاسم والمدرسة والصف والشعبة"_s);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
    EXPECT_EQ(window->top(), page);

    // The refusals leave the form usable: with the last choice made, the same page saves.
    choose(page, u"editMoveSection"_s, u"s5a"_s);
    EXPECT_TRUE(save(page));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"sectionId"_s).toString(), u"s5a"_s);
}

TEST_F(EditMoveTest, AGradeChangeEmptiesTheSectionAndOffersTheNewGradesSections)
{
    seedPlacedStudent(u"st1"_s);
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    EXPECT_EQ(values(page, u"editMoveSection"_s), (QStringList{u"s1a"_s, u"s1b"_s}));

    choose(page, u"editMoveGrade"_s, u"الثاني"_s);
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    EXPECT_EQ(values(page, u"editMoveSection"_s), QStringList{u"s2a"_s});
    // The stored section s1a belongs to the old grade and must not linger as the choice.
    EXPECT_EQ(current(page, u"editMoveSection"_s), QString());
    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), u"أكمل الاسم والمدرسة والصف والشعبة"_s);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
}

TEST_F(EditMoveTest, ABlankNameIsRefusedAndWritesNothing)
{
    seedPlacedStudent(u"st1"_s);
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    // Not empty, but nothing is left once the blanks are trimmed.
    find<QLineEdit>(page, u"editMoveName"_s)->setText(u"   "_s);

    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), u"أكمل الاسم والمدرسة والصف والشعبة"_s);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
    EXPECT_EQ(window->top(), page);
}

// A name stored longer than a name may be shows whole, not cut unseen by its box, and its save
// says it is too long and writes nothing.
TEST_F(EditMoveTest, ANameStoredLongerThanTheLimitShowsWholeAndItsSaveIsRefused)
{
    // Five characters 60 times, less the trimmed last blank, makes 299, well over the limit of
    // 100.
    const QString longName = QString(u"محمد "_s).repeated(60).trimmed();
    seedPlacedStudent(u"st1"_s, {{"fullName", longName}});
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    EXPECT_EQ(find<QLineEdit>(page, u"editMoveName"_s)->text(), longName);

    EXPECT_FALSE(save(page));
    // A message of its own, not the one for missing fields, so the user learns the limit.
    EXPECT_EQ(barText(), u"الاسم طويل جداً، الحد الأقصى 100 حرف"_s);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
}

TEST_F(EditMoveTest, OffersEachNamedGradeOnceInPlainTextOrder)
{
    // In the grade order the eighth comes before the ninth; by code units التاسع comes first.
    seedGrade(u"g8"_s, u"sch2"_s, u"الثامن"_s);
    seedGrade(u"g9"_s, u"sch2"_s, u"التاسع"_s);
    // With its blanks trimmed this is the same grade as g9.
    seedGrade(u"g9b"_s, u"sch2"_s, u" التاسع "_s, {{"subject", "علوم"}});
    seedDocument(u"grades"_s, u"gOld"_s, {{"schoolId", "sch2"}, {"gradeName", "الأول"}});
    // A blank name and, below, a grade of another school: neither may be offered.
    seedGrade(u"gBlank"_s, u"sch2"_s, u"  "_s);
    seedGrade(u"gOther"_s, u"sch1"_s, u"العاشر"_s);
    seedPlacedStudent(u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);

    choose(page, u"editMoveSchool"_s, u"sch2"_s);
    ASSERT_TRUE(loaded(page, u"editMoveGrade"_s));
    // After the shared "ال" the deciding letters are أ, ت, ث and خ, whose code units rise in that
    // order (0623, 062A, 062B, 062E).
    EXPECT_EQ(labels(page, u"editMoveGrade"_s),
              (QStringList{u"الأول"_s, u"التاسع"_s, u"الثامن"_s, u"الخامس"_s}));
}

TEST_F(EditMoveTest, NeverOffersAMainOrUnnamedSectionAndOrdersSectionsById)
{
    // Carries both the main section's name and the isNoSection mark.
    seedSection(u"s1main"_s, u"sch1"_s, u"الأول"_s, u"الرئيسية"_s, {{"isNoSection", true}});
    seedSection(u"s1blank"_s, u"sch1"_s, u"الأول"_s, u"  "_s);
    // Offered with its blanks trimmed, and first: "s10" sorts before "s1a", as a digit's code is
    // below a letter's, although ج comes after أ and ب.
    seedSection(u"s10"_s, u"sch1"_s, u"الأول"_s, u" ج "_s);
    seedSection(u"s1other"_s, u"sch1"_s, u"الثاني"_s, u"د"_s);
    seedPlacedStudent(u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);

    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    EXPECT_EQ(values(page, u"editMoveSection"_s), (QStringList{u"s10"_s, u"s1a"_s, u"s1b"_s}));
    EXPECT_EQ(labels(page, u"editMoveSection"_s), (QStringList{u"ج"_s, u"أ"_s, u"ب"_s}));
}

TEST_F(EditMoveTest, OffersOnlyTheAllowedSchools)
{
    seedPlacedStudent(u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s, {u"sch2"_s});

    EXPECT_EQ(values(page, u"editMoveSchool"_s), QStringList{u"sch2"_s});
    // The stored school is not among them: none shows as chosen, yet the placement stands.
    EXPECT_EQ(current(page, u"editMoveSchool"_s), QString());
    // Sections load by the stored school and grade, not by what the school box shows.
    EXPECT_TRUE(loaded(page, u"editMoveSection"_s));
}

TEST_F(EditMoveTest, OffersEverySchoolWhenNoneIsListed)
{
    seedSchool(u"sch3"_s, u"مدرسة الرافدين"_s);
    // Has no name, so its label is the fallback one.
    seedDocument(u"schools"_s, u"sch4"_s, {{"city", "البصرة"}});
    makeAccount(u"admin1"_s, {{"role", "superAdmin"}, {"fullName", "مدير النظام"}});
    signInAs(u"admin1"_s);
    seedPlacedStudent(u"st1"_s);
    // An empty list of school ids means no limit, not no school.
    ManagerStudentEditMovePage *page = open(u"st1"_s, {});

    EXPECT_EQ(values(page, u"editMoveSchool"_s), (QStringList{u"sch1"_s, u"sch2"_s, u"sch3"_s, u"sch4"_s}));
    EXPECT_EQ(labels(page, u"editMoveSchool"_s).last(), u"مدرسة بدون اسم"_s);
}

TEST_F(EditMoveTest, TheSchoolFilterKeepsTheOrderReceived)
{
    // Built by hand with empty data: the filter needs nothing but the ids.
    const QList<QueryDocumentSnapshot> schools{
        QueryDocumentSnapshot(DocumentReference(u"schools"_s, u"b"_s), {}),
        QueryDocumentSnapshot(DocumentReference(u"schools"_s, u"a"_s), {}),
        QueryDocumentSnapshot(DocumentReference(u"schools"_s, u"c"_s), {})};
    const auto ids = [](const QList<QueryDocumentSnapshot> &list) {
        QStringList out;
        for (const QueryDocumentSnapshot &s : list)
            out << s.id();
        return out;
    };
    // The allowed list only selects: its order a, b is ignored, and z, which was not received,
    // adds nothing.
    EXPECT_EQ(ids(ManagerStudentEditMovePage::allowedSchools(schools, {u"a"_s, u"b"_s, u"z"_s})),
              (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(ids(ManagerStudentEditMovePage::allowedSchools(schools, {})), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
}

TEST_F(EditMoveTest, ASelectorWhoseListFailsKeepsItsProgressBar)
{
    seedPlacedStudent(u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    // The first section list has to be in before the failures are armed, or its own read could use
    // them up.
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    // The filtered read and the whole-collection read after it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    choose(page, u"editMoveGrade"_s, u"الثاني"_s);

    QProgressBar *progress = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        progress = findShown<QProgressBar>(page, u"editMoveSectionLoading"_s);
        // The bar also shows during a normal load; only the loadError property tells that the read
        // has failed.
        return progress && !progress->property("loadError").toString().isEmpty();
    }));
    EXPECT_EQ(box(page, u"editMoveSection"_s), nullptr);
    // School and grade are chosen, so the refusal comes from the section that could not be
    // offered.
    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), u"أكمل الاسم والمدرسة والصف والشعبة"_s);
}

// ---------------------------------------------------------------------------------------------
// What a save writes

struct EditMoveSaveCase
{
    const char *label;
    QString school;       // empty: the stored placement is kept
    // Like section below, empty when the test makes no choice there.
    QString grade;
    QString section;
    QJsonObject expected; // on the student's record besides the name and note
};

void PrintTo(const EditMoveSaveCase &c, std::ostream *os)
{
    *os << c.label;
}

// EditMoveTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class EditMoveSaves : public EditMoveTest, public ::testing::WithParamInterface<EditMoveSaveCase>
{
};

TEST_P(EditMoveSaves, WritesThePlacementWithTheSectionsFieldsElseTheStoredOnes)
{
    const EditMoveSaveCase &c = GetParam();
    seedPlacedStudent(u"st1"_s);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    // Blanks around the name, and blanks and a line end around the note, must be gone from the
    // stored texts.
    find<QLineEdit>(page, u"editMoveName"_s)->setText(u"  أحمد علي حسن "_s);
    find<QPlainTextEdit>(page, u"editMoveNote"_s)->setPlainText(u" منقول \n"_s);
    // From the top down, as choosing a school empties the grade and section, and choosing a grade
    // empties the section.
    if (!c.school.isEmpty())
        choose(page, u"editMoveSchool"_s, c.school);
    if (!c.grade.isEmpty())
        choose(page, u"editMoveGrade"_s, c.grade);
    if (!c.section.isEmpty())
        choose(page, u"editMoveSection"_s, c.section);

    EXPECT_TRUE(save(page));
    const QVariantMap student = stored(u"students"_s, u"st1"_s);
    EXPECT_EQ(student.value(u"fullName"_s).toString(), u"أحمد علي حسن"_s);
    EXPECT_EQ(student.value(u"note"_s).toString(), u"منقول"_s);
    // Compared as text, where a missing field reads as empty; no expected value is empty, so a
    // missing field fails.
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
        EXPECT_EQ(student.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_FALSE(student.value(u"updatedAt"_s).toString().isEmpty());
    // Left as they were: the numbering, other fields, and the rows kept under the old section.
    EXPECT_EQ(student.value(u"studentNumber"_s).toInt(), 4);
    // A move changes gradeName only: after the move to "الثاني" the separate grade field still
    // reads "الأول".
    EXPECT_EQ(student.value(u"grade"_s).toString(), u"الأول"_s);
    for (const QString &collection : {u"marks"_s, u"attendance"_s, u"behavior_notes"_s}) {
        const QVariantMap row = stored(collection, collection + u"-st1"_s);
        EXPECT_EQ(row.value(u"sectionId"_s).toString(), u"s1a"_s) << collection.toStdString();
        EXPECT_EQ(row.value(u"sectionName"_s).toString(), u"أ"_s) << collection.toStdString();
    }
}

// The move to another school shows the fallback at work: s5a names no grade id, so the record ends
// with gradeId g1 beside gradeName "الخامس". The first row chooses nothing and expects the
// placement to come out as it was.
INSTANTIATE_TEST_SUITE_P(
    Moves, EditMoveSaves,
    ::testing::Values(
        EditMoveSaveCase{"the same section again", {}, {}, {},
                         {{"schoolId", "sch1"}, {"schoolName", "مدرسة النور الأهلية"}, {"gradeId", "g1"},
                          {"gradeName", "الأول"}, {"sectionId", "s1a"}, {"sectionName", "أ"}, {"subject", "عام"},
                          {"teacherId", "t1"}, {"teacherName", "أستاذ أ"}}},
        EditMoveSaveCase{"another section of the grade", {}, {}, u"s1b"_s,
                         {{"schoolId", "sch1"}, {"gradeId", "g1"}, {"gradeName", "الأول"}, {"sectionId", "s1b"},
                          {"sectionName", "ب"}, {"subject", "عام"}, {"teacherId", "t2"}, {"teacherName", "أستاذ ب"}}},
        // The section has no subject: the student's stays.
        EditMoveSaveCase{"another grade", {}, u"الثاني"_s, u"s2a"_s,
                         {{"schoolId", "sch1"}, {"gradeId", "g2"}, {"gradeName", "الثاني"}, {"sectionId", "s2a"},
                          {"sectionName", "أ"}, {"subject", "عام"}, {"teacherId", "t3"}, {"teacherName", "أستاذ ج"}}},
        // The section names no grade id, subject or teacher: the student's stored ones stay.
        EditMoveSaveCase{"another school", u"sch2"_s, u"الخامس"_s, u"s5a"_s,
                         {{"schoolId", "sch2"}, {"schoolName", "مدرسة الفرات"}, {"gradeId", "g1"},
                          {"gradeName", "الخامس"}, {"sectionId", "s5a"}, {"sectionName", "أ"}, {"subject", "عام"},
                          {"teacherId", "t1"}, {"teacherName", "أستاذ أ"}}}));

TEST_F(EditMoveTest, ASavedMoveShowsTheMessageAndClosesWithTrue)
{
    seedPlacedStudent(u"st1"_s);
    // Built here instead of through open(), as the page must be pushed with pushForResult() to see
    // the value it closes with.
    auto *page = new ManagerStudentEditMovePage({u"sch1"_s, u"sch2"_s}, studentDocument(u"st1"_s));
    std::optional<QVariant> result;
    // The callback runs once the page's result is there; the window is its context.
    QCoro::connect(window->pushForResult(page), window.get(), [&](const QVariant &value) { result = value; });
    ASSERT_TRUE(loaded(page, u"editMoveSection"_s));
    choose(page, u"editMoveSection"_s, u"s1b"_s);
    find<QPushButton>(page, u"editMoveSave"_s)->click();

    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(true));
    // Read after the page has given its result: the message has to outlive the form.
    EXPECT_EQ(barText(), u"تم تعديل الطالب ونقله"_s);
}

// ---------------------------------------------------------------------------------------------
// The sign-in account's row

struct EditMoveAccountCase
{
    const char *label;
    bool hasAccount; // the student's userUid names the row
};

void PrintTo(const EditMoveAccountCase &c, std::ostream *os)
{
    *os << c.label;
}

class EditMoveAccounts : public EditMoveTest, public ::testing::WithParamInterface<EditMoveAccountCase>
{
};

TEST_P(EditMoveAccounts, TheAccountsRowFollowsOnlyAStudentWithAnAccount)
{
    const EditMoveAccountCase &c = GetParam();
    // The row exists in both cases, so the case without an account shows that it is not reached by
    // other means, such as studentId or the user name.
    const QJsonObject row{{"uid", "u-st1"}, {"role", "student"}, {"fullName", "أحمد علي"}, {"name", "أحمد علي"},
                          {"username", "pwecq1"}, {"email", "pwecq1@students.dovrane.school"},
                          {"isActive", true}, {"mustChangePassword", false}, {"platformPassword", "123456"},
                          {"studentId", "st1"}, {"schoolId", "sch1"}, {"schoolName", kSchool1},
                          {"gradeId", "g1"}, {"gradeName", "الأول"}, {"sectionId", "s1a"}, {"sectionName", "أ"}};
    seedUser(u"u-st1"_s, row);
    const QVariantMap before = stored(u"users"_s, u"u-st1"_s);
    QJsonObject login{{"username", "pwecq1"}};
    // userUid alone makes the link; the user name is on the student either way.
    if (c.hasAccount)
        login.insert(u"userUid"_s, u"u-st1"_s);
    seedPlacedStudent(u"st1"_s, login);
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    find<QLineEdit>(page, u"editMoveName"_s)->setText(u"أحمد علي حسن"_s);
    choose(page, u"editMoveSchool"_s, u"sch2"_s);
    choose(page, u"editMoveGrade"_s, u"الخامس"_s);
    choose(page, u"editMoveSection"_s, u"s5a"_s);

    EXPECT_TRUE(save(page));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"sectionId"_s).toString(), u"s5a"_s);
    const QVariantMap account = stored(u"users"_s, u"u-st1"_s);
    if (!c.hasAccount) {
        // The whole row is compared, so even a new updatedAt would fail.
        EXPECT_EQ(account, before);
        return;
    }
    // gradeId stays g1 because s5a names none, the same fallback as on the student's record. The
    // student's name goes into both fullName and name.
    const QJsonObject expected{{"fullName", "أحمد علي حسن"}, {"name", "أحمد علي حسن"}, {"schoolId", "sch2"},
                               {"schoolName", kSchool2}, {"gradeId", "g1"}, {"gradeName", "الخامس"},
                               {"sectionId", "s5a"}, {"sectionName", "أ"}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(account.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    // What the student signs in with, and the role, must survive a move.
    for (const char *kept : {"username", "email", "isActive", "role", "mustChangePassword", "platformPassword", "studentId"})
        EXPECT_EQ(account.value(QString::fromLatin1(kept)), before.value(QString::fromLatin1(kept))) << kept;
    EXPECT_NE(account.value(u"updatedAt"_s), before.value(u"updatedAt"_s));
}

INSTANTIATE_TEST_SUITE_P(Students, EditMoveAccounts,
                         ::testing::Values(EditMoveAccountCase{"with an account", true},
                                           EditMoveAccountCase{"without an account", false}));

// ---------------------------------------------------------------------------------------------
// Failed writes

struct EditMoveFailureCase
{
    const char *label;
    bool accountRowRefused; // else the student's own write fails once
};

void PrintTo(const EditMoveFailureCase &c, std::ostream *os)
{
    *os << c.label;
}

class EditMoveFailures : public EditMoveTest, public ::testing::WithParamInterface<EditMoveFailureCase>
{
};

// The record and the account's row are two separate writes, the student's first, so a failure can
// leave one done without the other. The form stays open with its entries, and a second press
// writes both again, which brings them back in step.
TEST_P(EditMoveFailures, AFailedWriteKeepsTheFormAndSavingAgainRewritesBoth)
{
    const EditMoveFailureCase &c = GetParam();
    // A row the manager cannot move while it names a school of another manager.
    const QString rowSchool = c.accountRowRefused ? u"sch9"_s : u"sch1"_s;
    seedUser(u"u-st1"_s, {{"uid", "u-st1"}, {"role", "student"}, {"fullName", "أحمد علي"}, {"username", "pwecq1"},
                          {"email", "pwecq1@students.dovrane.school"}, {"isActive", true}, {"studentId", "st1"},
                          {"schoolId", rowSchool}, {"sectionId", "s1a"}});
    seedPlacedStudent(u"st1"_s, {{"userUid", "u-st1"}, {"username", "pwecq1"}});
    ManagerStudentEditMovePage *page = open(u"st1"_s);
    find<QLineEdit>(page, u"editMoveName"_s)->setText(u"أحمد علي حسن"_s);
    choose(page, u"editMoveSchool"_s, u"sch2"_s);
    choose(page, u"editMoveGrade"_s, u"الخامس"_s);
    choose(page, u"editMoveSection"_s, u"s5a"_s);
    // Fails the next POST only, which is the student's write; the account's row must then stay as
    // it was too.
    if (!c.accountRowRefused)
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");

    EXPECT_FALSE(save(page));
    EXPECT_TRUE(barText().startsWith(u"حدث خطأ أثناء الحفظ: "_s)) << barText().toStdString();
    // Longer than the fixed part, so a reason follows it.
    EXPECT_GT(barText().size(), QString(u"حدث خطأ أثناء الحفظ: "_s).size());
    EXPECT_EQ(window->top(), page);
    EXPECT_EQ(find<QLineEdit>(page, u"editMoveName"_s)->text(), u"أحمد علي حسن"_s);
    EXPECT_EQ(current(page, u"editMoveSection"_s), u"s5a"_s);
    // The student's record was written before its account's row was refused.
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"sectionId"_s).toString(),
              c.accountRowRefused ? u"s5a"_s : u"s1a"_s);
    // Unchanged in both cases: refused in one, not reached in the other.
    EXPECT_EQ(stored(u"users"_s, u"u-st1"_s).value(u"sectionId"_s).toString(), u"s1a"_s);

    // Puts the row back into a school the manager keeps, so that the second save can go through.
    // The other case needs nothing, as its single failure is used up.
    if (c.accountRowRefused)
        seedUser(u"u-st1"_s, {{"uid", "u-st1"}, {"role", "student"}, {"fullName", "أحمد علي"},
                              {"username", "pwecq1"}, {"email", "pwecq1@students.dovrane.school"},
                              {"isActive", true}, {"studentId", "st1"}, {"schoolId", "sch1"}, {"sectionId", "s1a"}});
    // Pressed on the same page with nothing typed or chosen again, so the values come from the
    // kept form.
    EXPECT_TRUE(save(page));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"sectionId"_s).toString(), u"s5a"_s);
    const QVariantMap account = stored(u"users"_s, u"u-st1"_s);
    EXPECT_EQ(account.value(u"sectionId"_s).toString(), u"s5a"_s);
    EXPECT_EQ(account.value(u"schoolId"_s).toString(), u"sch2"_s);
    EXPECT_EQ(account.value(u"fullName"_s).toString(), u"أحمد علي حسن"_s);
}

INSTANTIATE_TEST_SUITE_P(Writes, EditMoveFailures,
                         ::testing::Values(EditMoveFailureCase{"the student's record", false},
                                           EditMoveFailureCase{"the account's row", true}));

} // namespace
