#include "ui_fixture.h"
#include "widget_input.h"
#include "marks/reports_page.h"

#include "school/add_edit_student_page.h"
#include "school/section_links.h"
#include "school/student_details_page.h"
#include "school/students_page.h"
#include "services/norvo_document_store.h"
#include "school/student_import_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QJsonArray>

namespace {


// A signed-in manager and a navigator holding a first page, so that pushed screens can be popped.
class StudentScreensTest : public UiTest
{
protected:
    // The base fixture has to be up before the account is seeded, and the account must exist
    // before the sign-in. The plain widget pushed at the end is depth 1, the screen that remains
    // when a tested page closes itself or goes home.
    void SetUp() override
    {
        UiTest::SetUp();
        uid = seedAccount(u"students_manager"_s, u"secret-1"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", kTestSchools}});
        signInAs(u"students_manager"_s, u"secret-1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 720);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Destroys the navigator before the base teardown runs, the reverse of the order in SetUp.
        window.reset();
        UiTest::TearDown();
    }

    // Pushes a page and returns the same pointer with its own type, so callers can open and keep a
    // page in one expression. The wait matters because the tests go on to click or pop, which they
    // do with no transition running.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // As the client writes them: every student carries the school of its section.
    static void seedStudent(const QString &id, QJsonObject data)
    {
        // A school given by the test is kept, which is how a student of sch2 can be seeded; the
        // default applies when the key is absent.
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // Asks the document store and not the page, so a test sees what was really written. The filter
    // is a single field and value, and the returned maps carry the document id under _documentId.
    QList<QVariantMap> studentsWhere(const QString &key, const QString &value)
    {
        QVariantMap filter;
        filter.insert(key, value);
        return wait(NorvoDocumentStore::where(u"students"_s, filter));
    }

    // Text of the message currently shown in this navigator, the way the pages report success,
    // refusal and failure.
    QString snack() const { return NorvoSnackBar::currentText(window.get()); }

    // Id of the seeded account. Saved students are checked against it in createdBy, updatedBy, the
    // fallback teacherId and the end of the document id.
    QString uid;
    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// The student editor

// Roster section "secA" (أ) of grade "الأول" in school sch1.
QVariantMap sectionA(QVariantMap overrides = {})
{
    QVariantMap section{{u"_documentId"_s, u"secA"_s},  {u"name"_s, u"أ"_s},          {u"gradeId"_s, u"g1"_s},
                        {u"gradeName"_s, u"الأول"_s},   {u"schoolId"_s, u"sch1"_s},   {u"schoolName"_s, u"مدرسة النور"_s},
                        {u"subject"_s, u""_s},          {u"teacherId"_s, u"t1"_s},    {u"teacherName"_s, u"أستاذ علي"_s}};
    // An override replaces the default of the same key or adds a new one. An override holding
    // QVariant() leaves the key present with a null value, so a test that needs the key gone has
    // to remove it from the returned map.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        section.insert(it.key(), it.value());
    return section;
}

// Adds the steps of an editing session to the signed-in fixture: open the editor on a section,
// fill it, press save and see whether it closed.
class StudentEditorTest : public StudentScreensTest
{
protected:
    // Without a student id the page adds a new student; with an id and its record it edits that
    // one. The section map supplies both the section id argument and the placement that a save
    // writes.
    AddEditStudentPage *openEditor(QVariantMap section = sectionA(), std::optional<QString> studentId = std::nullopt,
                                   std::optional<QVariantMap> student = std::nullopt)
    {
        const QString id = section.value(u"_documentId"_s).toString();
        return show(new AddEditStudentPage(id, u"الأول / أ"_s, section, studentId, student));
    }

    // Sets all four inputs, and an argument left out empties its field. Tests that edit an
    // existing student therefore set the name alone, as this would wipe the values the page had
    // filled in.
    static void fill(AddEditStudentPage *page, const QString &name, const QString &phone = {},
                     const QString &address = {}, const QString &note = {})
    {
        find<QLineEdit>(page, u"addEditStudentName"_s)->setText(name);
        find<QLineEdit>(page, u"addEditStudentPhone"_s)->setText(phone);
        find<QPlainTextEdit>(page, u"addEditStudentAddress"_s)->setPlainText(address);
        find<QPlainTextEdit>(page, u"addEditStudentNote"_s)->setPlainText(note);
    }

    // Presses save and waits until the press has been handled; whether it saved.
    static bool save(AddEditStudentPage *page)
    {
        // Three states are needed: empty while no answer has come, then true or false. A plain
        // bool could not tell a refused save from one still running.
        std::optional<bool> saved;
        QObject::connect(page, &AddEditStudentPage::saveFinished, page, [&](bool ok) { saved = ok; });
        find<QPushButton>(page, u"addEditStudentSave"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }));
        return saved.value_or(false);
    }

    // Takes a guarded pointer because the page may be destroyed while waiting; the pointer then
    // turns null, which counts as closed. A page that still exists but is no longer on top counts
    // as well, so the result does not depend on when the navigator deletes it.
    bool closed(const QPointer<AddEditStudentPage> &page)
    {
        return waitUntil([&] { return !page || window->top() != page.data(); });
    }
};

// One stored student and one name typed into the editor. The editor is always opened on
// sectionA(), so the existing grade, school and section are to be read against الأول, sch1 and
// secA.
struct DuplicateCase
{
    // Becomes the last part of the test's name, so it must be unique and hold nothing but letters,
    // digits and underscores.
    const char *label;
    QString existingName;
    QString existingGrade;
    QString existingSchool;
    QString existingSection;
    QString typedName;
    bool refused;
};

// Joins the editor helpers with the table of cases; GetParam() yields the current row.
class StudentDuplicateRule : public StudentEditorTest, public ::testing::WithParamInterface<DuplicateCase>
{
};

// The typed name is saved unless a student with the same normalised name exists in the same school
// and grade. The section does not matter: حسين in secB blocks حسين in secA, as both belong to
// grade الأول of sch1.
TEST_P(StudentDuplicateRule, RefusesOnlyTheSameNormalisedNameInTheSameSchoolAndGrade)
{
    const DuplicateCase &c = GetParam();
    seedStudent(u"existing"_s, {{"fullName", c.existingName},
                                {"gradeName", c.existingGrade},
                                {"schoolId", c.existingSchool},
                                {"sectionId", c.existingSection}});
    QPointer<AddEditStudentPage> page = openEditor();
    fill(page, c.typedName);
    const bool saved = save(page);

    EXPECT_EQ(saved, !c.refused);
    // Counts secA alone, so the expected number depends on where the existing student sits.
    // Refused: 1 if it is in secA, 0 if in secB. Saved: 2 for Sara and sara side by side in secA,
    // 1 when the other student is in another grade or school.
    const QList<QVariantMap> added = studentsWhere(u"sectionId"_s, u"secA"_s);
    // A refusal must leave the user able to correct the entry: the page stays on top, the typed
    // text is unchanged and the saving state has ended.
    if (c.refused) {
        EXPECT_EQ(snack(), u"هذا الطالب موجود مسبقاً داخل الصف"_s);
        EXPECT_EQ(window->top(), page.data());
        EXPECT_EQ(find<QLineEdit>(page, u"addEditStudentName"_s)->text(), c.typedName);
        EXPECT_FALSE(page->isSaving());
        EXPECT_EQ(added.size(), c.existingSection == u"secA"_s ? 1 : 0);
    } else {
        EXPECT_EQ(snack(), u"تمت إضافة الطالب"_s);
        EXPECT_TRUE(closed(page));
        EXPECT_EQ(added.size(), c.existingSection == u"secA"_s ? 2 : 1);
    }
}

// Each row runs as its own test, named after its label. The rows up to anotherSectionOfTheGrade
// expect a refusal, one spelling rule at a time; the rest differ in something the rule keeps
// apart, so the student is saved.
INSTANTIATE_TEST_SUITE_P(
    Names, StudentDuplicateRule,
    ::testing::Values(
        DuplicateCase{"hamzaAbove", u"أحمد علي"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"احمد علي"_s, true},
        DuplicateCase{"hamzaBelow", u"إسراء"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"اسراء"_s, true},
        DuplicateCase{"madda", u"آمنة"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"امنه"_s, true},
        DuplicateCase{"wasla", u"ٱلاء"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"الاء"_s, true},
        DuplicateCase{"alefMaqsura", u"مصطفى"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"مصطفي"_s, true},
        DuplicateCase{"tehMarbuta", u"فاطمة"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"فاطمه"_s, true},
        DuplicateCase{"wawHamza", u"مؤمن"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"مومن"_s, true},
        DuplicateCase{"yehHamza", u"هائل"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"هايل"_s, true},
        DuplicateCase{"diacritics", u"مُحَمَّد"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"محمد"_s, true},
        DuplicateCase{"tatweel", u"محـــمد"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"محمد"_s, true},
        DuplicateCase{"blanks", u" علي   حسن"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"علي حسن  "_s, true},
        DuplicateCase{"gradeNameBlanks", u"سارة"_s, u" الأول "_s, u"sch1"_s, u"secA"_s, u"سارة"_s, true},
        DuplicateCase{"anotherSectionOfTheGrade", u"حسين"_s, u"الأول"_s, u"sch1"_s, u"secB"_s, u"حسين"_s, true},
        // The import would fold these two; the editor does not.
        DuplicateCase{"letterCaseKept", u"Sara"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"sara"_s, false},
        DuplicateCase{"superscriptAlefKept", u"هٰذا"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"هذا"_s, false},
        DuplicateCase{"anotherGrade", u"حسين"_s, u"الثاني"_s, u"sch1"_s, u"secX"_s, u"حسين"_s, false},
        DuplicateCase{"anotherSchool", u"حسين"_s, u"الأول"_s, u"sch2"_s, u"secY"_s, u"حسين"_s, false},
        DuplicateCase{"anotherName", u"حسين"_s, u"الأول"_s, u"sch1"_s, u"secA"_s, u"حسن"_s, false}),
    [](const ::testing::TestParamInfo<DuplicateCase> &info) { return std::string(info.param.label); });

// Needs no fixture because both normalisers are static functions of plain text. They agree on
// trimming, collapsing inner blanks, hamza on alef and vowel signs; they differ on tatweel, hamza
// on waw and yeh, alef wasla, letter case and U+0670. Making one call the other would change which
// names count as duplicates.
TEST(StudentEditorNormalForm, DiffersFromTheImportsWhereEachRuleSaysSo)
{
    struct Case { QString text; QString editor; QString import; };
    const Case cases[] = {
        {u"  أحمد   إبراهيم "_s, u"احمد ابراهيم"_s, u"احمد ابراهيم"_s},
        {u"محـمد"_s, u"محمد"_s, u"محـمد"_s},          // tatweel: the editor drops it, the import keeps it
        {u"مؤمن"_s, u"مومن"_s, u"مؤمن"_s},
        {u"هائل"_s, u"هايل"_s, u"هائل"_s},
        {u"ٱلاء"_s, u"الاء"_s, u"ٱلاء"_s},
        {u"Sara"_s, u"Sara"_s, u"sara"_s},             // case: the import folds it
        {u"هٰذا"_s, u"هٰذا"_s, u"هذا"_s},               // U+0670: only the import removes it
        {u"عَلِيٌّ"_s, u"علي"_s, u"علي"_s},
    };
    // The input text is added to the failure message, since the two results alone would not show
    // which row broke.
    for (const Case &c : cases) {
        EXPECT_EQ(AddEditStudentPage::normalizeName(c.text), c.editor) << c.text.toStdString();
        EXPECT_EQ(StudentImportService::normalize(c.text), c.import) << c.text.toStdString();
    }
}

// Follows one new student from the form to the stored document. The fields typed with surrounding
// blanks must arrive trimmed, the placement must come from the section map, and the numbers of the
// whole section must be redone.
TEST_F(StudentEditorTest, ANewStudentIsWrittenWithTheSectionsPlacementAndNumberedAlphabetically)
{
    // The two seeded names sort before and after جعفر, so the new student lands in the middle and
    // a number that is already taken has to move.
    seedStudent(u"b"_s, {{"fullName", "بلال"}, {"sectionId", "secA"}, {"studentNumber", 1}, {"schoolId", "sch1"}});
    seedStudent(u"d"_s, {{"fullName", "داود"}, {"sectionId", "secA"}, {"studentNumber", 2}, {"schoolId", "sch1"}});
    // No teacher on the section and no name: the saving user is the teacher, the main section.
    QVariantMap section = sectionA({{u"name"_s, u""_s}});
    // Removed and not set to null, while teacherName stays. The saved student therefore gets the
    // user's id as teacherId but still the section's teacher name.
    section.remove(u"teacherId"_s);
    QPointer<AddEditStudentPage> page = openEditor(section);
    EXPECT_EQ(shownText(page, u"addEditStudentTitle"_s), u"إضافة طالب"_s);
    EXPECT_EQ(find<QPushButton>(page, u"addEditStudentSave"_s)->text(), u"حفظ الطالب"_s);
    EXPECT_EQ(shownText(page, u"addEditStudentContext"_s),
              u"المدرسة: مدرسة النور\nالصف: الأول\nالشعبة الرئيسية\nالمدرس: أستاذ علي"_s);

    fill(page, u"  جعفر  "_s, u" 07701234567 "_s, u" البصرة - الجزائر "_s, u" هادئ "_s);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(snack(), u"تمت إضافة الطالب"_s);
    EXPECT_TRUE(closed(page));

    // Searching by the trimmed name is itself a check: had the blanks around it been stored, this
    // would find nothing.
    const QList<QVariantMap> added = studentsWhere(u"fullName"_s, u"جعفر"_s);
    ASSERT_EQ(added.size(), 1);
    const QVariantMap &s = added.first();
    // The document id ends in an underscore and the id of the user who saved.
    EXPECT_TRUE(s.value(u"_documentId"_s).toString().endsWith(u'_' + uid));
    // Fields that every new student must have, with the three tuition amounts starting at 0. The
    // comparison goes key by key, so further fields such as createdAt and studentNumber do not
    // disturb it.
    const QVariantMap expected{{u"note"_s, u"هادئ"_s},         {u"guardianPhone"_s, u"07701234567"_s},
                               {u"address"_s, u"البصرة - الجزائر"_s}, {u"isActive"_s, true},
                               {u"sectionId"_s, u"secA"_s},     {u"sectionName"_s, u""_s},
                               {u"gradeId"_s, u"g1"_s},         {u"gradeName"_s, u"الأول"_s},
                               {u"schoolId"_s, u"sch1"_s},      {u"schoolName"_s, u"مدرسة النور"_s},
                               {u"subject"_s, u""_s},           {u"teacherId"_s, uid},
                               {u"teacherName"_s, u"أستاذ علي"_s}, {u"updatedBy"_s, uid},
                               {u"createdBy"_s, uid},           {u"tuitionFee"_s, 0},
                               {u"tuitionPaid"_s, 0},           {u"tuitionRemaining"_s, 0}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(s.value(it.key()), it.value()) << it.key().toStdString();
    // The trailing Z marks the time as UTC.
    EXPECT_TRUE(s.value(u"createdAt"_s).toString().endsWith(u'Z'));

    // The new name takes its place; everyone after it moves one down.
    QMap<QString, int> numbers;
    for (const QVariantMap &student : studentsWhere(u"sectionId"_s, u"secA"_s))
        numbers.insert(student.value(u"fullName"_s).toString(), student.value(u"studentNumber"_s).toInt());
    // Before the save بلال was 1 and داود 2. With جعفر between them the order is بلال 1, جعفر 2,
    // داود 3, so an existing document had to be rewritten too.
    EXPECT_EQ(numbers, (QMap<QString, int>{{u"بلال"_s, 1}, {u"جعفر"_s, 2}, {u"داود"_s, 3}}));
}

// An empty or null school, grade, subject or teacher drops its whole line, label included. The
// section is the exception: without a name its line stays and reads as the main section.
TEST_F(StudentEditorTest, TheContextCardListsOnlyThePartsTheSectionHas)
{
    // Overrides laid over sectionA() and the complete text expected from them. The second case
    // mixes empty strings with a null to show that both count as missing.
    struct Case { QVariantMap overrides; QString lines; };
    const Case cases[] = {
        {{{u"subject"_s, u"رياضيات"_s}},
         u"المدرسة: مدرسة النور\nالصف: الأول\nالشعبة: أ\nالمادة: رياضيات\nالمدرس: أستاذ علي"_s},
        {{{u"schoolName"_s, u""_s}, {u"gradeName"_s, QVariant()}, {u"teacherName"_s, u""_s}}, u"الشعبة: أ"_s},
        {{{u"name"_s, QVariant()}, {u"teacherName"_s, u""_s}}, u"المدرسة: مدرسة النور\nالصف: الأول\nالشعبة الرئيسية"_s},
    };
    for (const Case &c : cases) {
        // The page is popped at the end of each round, so its widgets are read first and the next
        // case starts again from the plain first screen.
        auto *page = openEditor(sectionA(c.overrides));
        EXPECT_EQ(shownText(page, u"addEditStudentContext"_s), c.lines);
        EXPECT_EQ(shownText(page, u"addEditStudentContextTitle"_s), u"الأول / أ"_s);
        window->pop();
    }
}

// A name of nothing but blanks counts as empty. The phone typed beside it must survive the
// refusal.
TEST_F(StudentEditorTest, ABlankNameIsRefusedAndNothingIsWritten)
{
    auto *page = openEditor();
    fill(page, u"   "_s, u"0770"_s);
    EXPECT_FALSE(save(page));
    EXPECT_EQ(snack(), u"اكتب اسم الطالب أولاً"_s);
    EXPECT_EQ(window->top(), page);
    EXPECT_EQ(find<QLineEdit>(page, u"addEditStudentPhone"_s)->text(), u"0770"_s);
    // No student was seeded here, so an empty result for the school proves that the refusal came
    // before any write.
    EXPECT_TRUE(studentsWhere(u"schoolId"_s, u"sch1"_s).isEmpty());
}

TEST_F(StudentEditorTest, AFailedWriteIsReportedWithoutTheBackendAddressAndKeepsTheForm)
{
    auto *page = openEditor();
    fill(page, u"كرار"_s, u"0780"_s, u"الزبير"_s, u"جديد"_s);
    // Fails one POST with status 500. Reads are not affected, so the save gets as far as the write
    // and fails there.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    EXPECT_FALSE(save(page));
    const QString text = snack();
    EXPECT_TRUE(text.startsWith(u"حدث خطأ أثناء الحفظ: "_s)) << text.toStdString();
    // Longer than the bare prefix, so some reason follows it; the next checks make sure that
    // reason does not contain the backend's address.
    EXPECT_GT(text.size(), QString(u"حدث خطأ أثناء الحفظ: "_s).size());
    EXPECT_FALSE(text.contains(StandIn::env().url)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"127.0.0.1"_s)) << text.toStdString();
    EXPECT_EQ(window->top(), page);
    // After a failure the button must be usable again with its normal caption, otherwise the user
    // could not retry with the text still in the form.
    EXPECT_FALSE(page->isSaving());
    auto *button = find<QPushButton>(page, u"addEditStudentSave"_s);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), u"حفظ الطالب"_s);
    EXPECT_EQ(find<QPlainTextEdit>(page, u"addEditStudentAddress"_s)->toPlainText(), u"الزبير"_s);
    EXPECT_TRUE(studentsWhere(u"schoolId"_s, u"sch1"_s).isEmpty());

    // Nothing was half-written: the same press now adds the student once.
    QPointer<AddEditStudentPage> guarded(page);
    EXPECT_TRUE(save(page));
    // The successful save may destroy the page, so from here on it is followed through the guarded
    // pointer taken beforehand.
    EXPECT_TRUE(closed(guarded));
    EXPECT_EQ(studentsWhere(u"schoolId"_s, u"sch1"_s).size(), 1);
}

// Opens a student that has neither guardianPhone nor address, changes the name alone and checks
// three groups of fields: those filled from fallbacks, those rewritten from the section and those
// left as they were.
TEST_F(StudentEditorTest, EditingFillsFromTheFallbackFieldsAndMayTakeAnotherStudentsName)
{
    // Same school, grade and section as the edited student. A new student called زهراء would be
    // refused here; an edit is not held to the duplicate rule.
    seedStudent(u"other"_s, {{"fullName", "زهراء"}, {"gradeName", "الأول"}, {"schoolId", "sch1"}, {"sectionId", "secA"}});
    // Two fallbacks are present for the phone and two for the address, with different values, so
    // the test shows which one wins: parentPhone over fatherPhone, studentAddress over
    // homeAddress.
    const QJsonObject stored{{"fullName", "زهرة"},
                             {"parentPhone", "0790"},
                             {"fatherPhone", "0791"},
                             {"studentAddress", "العشار"},
                             {"homeAddress", "البراضعية"},
                             {"note", "قديمة"},
                             {"gradeName", "الأول"},
                             {"schoolId", "sch1"},
                             {"sectionId", "old"},
                             {"isActive", false},
                             {"tuitionFee", 500000},
                             {"createdAt", "2024-01-01T00:00:00.000Z"},
                             {"createdBy", "someone"},
                             {"studentNumber", 4}};
    seedStudent(u"s1"_s, stored);
    // Read back through the store, so the editor gets the record in the form the app would pass
    // it.
    const QVariantMap record = wait(NorvoDocumentStore::get(u"students"_s, u"s1"_s)).value_or(QVariantMap());
    QPointer<AddEditStudentPage> page = openEditor(sectionA(), u"s1"_s, record);
    EXPECT_TRUE(page->isEdit());
    EXPECT_EQ(shownText(page, u"addEditStudentTitle"_s), u"تعديل طالب"_s);
    EXPECT_EQ(find<QPushButton>(page, u"addEditStudentSave"_s)->text(), u"حفظ التعديل"_s);
    EXPECT_EQ(find<QLineEdit>(page, u"addEditStudentName"_s)->text(), u"زهرة"_s);
    EXPECT_EQ(find<QLineEdit>(page, u"addEditStudentPhone"_s)->text(), u"0790"_s);
    EXPECT_EQ(find<QPlainTextEdit>(page, u"addEditStudentAddress"_s)->toPlainText(), u"العشار"_s);
    EXPECT_EQ(find<QPlainTextEdit>(page, u"addEditStudentNote"_s)->toPlainText(), u"قديمة"_s);

    // Only the name is touched. The phone and address saved below are the ones the page had filled
    // in from the fallback fields.
    find<QLineEdit>(page, u"addEditStudentName"_s)->setText(u"زهراء"_s);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(snack(), u"تم تعديل الطالب"_s);
    EXPECT_TRUE(closed(page));

    // A fresh read, as the record above was taken before the save. The fallback values now also
    // sit in guardianPhone and address, while parentPhone keeps its own copy.
    const QVariantMap s = wait(NorvoDocumentStore::get(u"students"_s, u"s1"_s)).value_or(QVariantMap());
    EXPECT_EQ(s.value(u"fullName"_s), u"زهراء"_s);
    EXPECT_EQ(s.value(u"guardianPhone"_s), u"0790"_s);
    EXPECT_EQ(s.value(u"address"_s), u"العشار"_s);
    EXPECT_EQ(s.value(u"sectionId"_s), u"secA"_s);      // re-placed in the section it was opened with
    EXPECT_EQ(s.value(u"sectionName"_s), u"أ"_s);
    EXPECT_EQ(s.value(u"teacherId"_s), u"t1"_s);
    // The student was stored as inactive; saving an edit makes it active again.
    EXPECT_EQ(s.value(u"isActive"_s), true);
    EXPECT_EQ(s.value(u"updatedBy"_s), uid);
    EXPECT_EQ(s.value(u"tuitionFee"_s).toInt(), 500000); // other fields stay
    EXPECT_EQ(s.value(u"createdBy"_s), u"someone"_s);
    EXPECT_EQ(s.value(u"parentPhone"_s), u"0790"_s);
    // The seeded زهراء and the renamed student now exist side by side.
    EXPECT_EQ(studentsWhere(u"fullName"_s, u"زهراء"_s).size(), 2);
}

// The phone is looked up in guardianPhone, parentPhone, fatherPhone order, and the address in
// address, studentAddress, homeAddress, residentialAddress order. A null value counts as absent,
// an empty text as present: with guardianPhone null the page shows fatherPhone 3, with
// guardianPhone empty it shows nothing even though parentPhone is 2.
TEST_F(StudentEditorTest, ThePhoneAndAddressComeFromTheFirstFieldPresent)
{
    // The record stored with a numeric phone must show its digits in full. 7701234567 does not fit
    // in 32 bits, hence the LL, and converting it through int would garble it.
    struct Case { QVariantMap record; QString phone; QString address; };
    const Case cases[] = {
        {{{u"guardianPhone"_s, u"1"_s}, {u"parentPhone"_s, u"2"_s}, {u"address"_s, u"a"_s}, {u"studentAddress"_s, u"b"_s}},
         u"1"_s, u"a"_s},
        // Present though empty still wins over the next one.
        {{{u"guardianPhone"_s, u""_s}, {u"parentPhone"_s, u"2"_s}, {u"address"_s, u""_s}, {u"homeAddress"_s, u"c"_s}},
         u""_s, u""_s},
        {{{u"guardianPhone"_s, QVariant()}, {u"fatherPhone"_s, u"3"_s}, {u"homeAddress"_s, u"c"_s},
          {u"residentialAddress"_s, u"d"_s}},
         u"3"_s, u"c"_s},
        {{{u"fatherPhone"_s, 7701234567LL}, {u"residentialAddress"_s, u"d"_s}}, u"7701234567"_s, u"d"_s},
        {{}, u""_s, u""_s},
    };
    for (const Case &c : cases) {
        // No student x is stored, so what the form shows can come only from the record passed in.
        // An empty record still opens the page, with empty fields.
        auto *page = openEditor(sectionA(), u"x"_s, c.record);
        EXPECT_EQ(find<QLineEdit>(page, u"addEditStudentPhone"_s)->text(), c.phone);
        EXPECT_EQ(find<QPlainTextEdit>(page, u"addEditStudentAddress"_s)->toPlainText(), c.address);
        window->pop();
    }
}

// ---------------------------------------------------------------------------------------------
// The students of a section

class StudentsPageTest : public StudentScreensTest
{
protected:
    // Sets up a subject section subA whose students live in roster section rosterA. The names are
    // picked for the sorting and search tests: two spellings of one name that differ in the alef,
    // one with blanks around it and one missing altogether. The student placed in subA itself must
    // not show up while the roster is being read.
    void SetUp() override
    {
        StudentScreensTest::SetUp();
        StandIn::seedDocument(u"sections"_s, u"subA"_s, {{"name", "أ"}, {"rosterSectionId", "rosterA"}});
        seedStudent(u"s1"_s, {{"fullName", "احمد"}, {"sectionId", "rosterA"}, {"note", "ممتاز"}});
        seedStudent(u"s2"_s, {{"fullName", "  بلال "}, {"sectionId", "rosterA"}, {"note", ""}});
        seedStudent(u"s3"_s, {{"fullName", "أحمد"}, {"sectionId", "rosterA"}});
        seedStudent(u"s4"_s, {{"sectionId", "rosterA"}, {"note", "بلا اسم"}});
        seedStudent(u"s5"_s, {{"fullName", "زيد"}, {"sectionId", "rosterA"}});
        seedStudent(u"elsewhere"_s, {{"fullName", "آخر"}, {"sectionId", "subA"}});
    }

    // Opens the page through SectionLinks, as the app's own links do. The static cast is unchecked
    // and relies on studentsPage() building a StudentsPage. Waiting for the search box as well as
    // the end of loading means the content, and not just the state, is in place.
    StudentsPage *openStudents(const QString &sectionId = u"subA"_s, const QString &roster = u"rosterA"_s)
    {
        auto *page = show(static_cast<StudentsPage *>(SectionLinks::studentsPage(sectionId, roster, u"الأول / أ / رياضيات"_s)));
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && find<QWidget>(page, u"studentsSearch"_s)->isVisible(); }));
        return page;
    }

    // Cards come in the order of the child objects, which the tests take as the order on screen.
    static QList<DovraneWatermarkCard *> cards(const StudentsPage *page)
    {
        QList<DovraneWatermarkCard *> out;
        for (auto *card : page->findChildren<DovraneWatermarkCard *>(u"studentCard"_s))
            out << card;
        return out;
    }

    // Title, subtitle and badge number of each card, in order.
    static QStringList cardTexts(const StudentsPage *page)
    {
        QStringList out;
        for (auto *card : cards(page))
            out << QString::number(card->findChild<TransportNumberedPhotoAvatar *>()->number()) + u'|'
                       + card->findChild<QLabel *>(u"studentCardTitle"_s)->text() + u'|'
                       + card->findChild<QLabel *>(u"studentCardSubtitle"_s)->text();
        return out;
    }

    // Ids from the page's own list and not from its cards, which tells students apart even when
    // their shown names look alike.
    static QStringList shownIds(const StudentsPage *page)
    {
        QStringList out;
        for (const QVariantMap &s : page->shownStudents())
            out << s.value(u"_documentId"_s).toString();
        return out;
    }
};

// Expected order is s4, s3, s1, s2, s5. The blanks around بلال are ignored both for sorting and on
// the card, and an empty or missing note is replaced by a fixed text.
TEST_F(StudentsPageTest, ListsTheRosterStudentsByCodeUnitsOfTheTrimmedName)
{
    auto *page = openStudents();
    EXPECT_EQ(page->studentsSectionId(), u"rosterA"_s);
    EXPECT_EQ(shownText(page, u"studentsTitle"_s), u"الأول / أ / رياضيات"_s);
    // Missing name first; أ (U+0623) before ا (U+0627): no folding.
    EXPECT_EQ(cardTexts(page), (QStringList{u"1||بلا اسم"_s, u"2|أحمد|لا توجد ملاحظات"_s, u"3|احمد|ممتاز"_s,
                                            u"4|بلال|لا توجد ملاحظات"_s, u"5|زيد|لا توجد ملاحظات"_s}));
    // The second card belongs to s3, so the avatar must carry that student's id and not its
    // position. Picking a photo is off in this list.
    auto *avatar = cards(page).at(1)->findChild<TransportNumberedPhotoAvatar *>();
    EXPECT_EQ(avatar->kind(), u"students"_s);
    EXPECT_EQ(avatar->personId(), u"s3"_s);
    EXPECT_EQ(avatar->radius(), 23);
    EXPECT_FALSE(avatar->allowsPick());
}

// Both the search text and the name are trimmed, then compared letter by letter. The plain alef
// finds احمد and بلال but not أحمد, while حمد finds both spellings because the part that differs
// is left out.
TEST_F(StudentsPageTest, TheSearchMatchesTheTrimmedNameAnywhereWithoutFoldingAndRenumbers)
{
    auto *page = openStudents();
    auto *search = find<QLineEdit>(page, u"studentsSearch"_s);
    struct Case { QString text; QStringList ids; };
    // The first case, blanks alone, counts as no search and lists everyone, the nameless student
    // included. The last matches nobody and must bring up the empty text.
    const Case cases[] = {
        {u"   "_s, {u"s4"_s, u"s3"_s, u"s1"_s, u"s2"_s, u"s5"_s}},
        {u"حمد"_s, {u"s3"_s, u"s1"_s}},
        {u" أحمد "_s, {u"s3"_s}},
        {u"ا"_s, {u"s1"_s, u"s2"_s}},
        {u"ل "_s, {u"s2"_s}},
        {u"عمر"_s, {}},
    };
    for (const Case &c : cases) {
        search->setText(c.text);
        EXPECT_EQ(shownIds(page), c.ids) << c.text.toStdString();
        // Numbers follow the filtered list and not the full one: a search that leaves two students
        // shows 1 and 2 whatever their places were before.
        QStringList numbers;
        for (auto *card : cards(page))
            numbers << QString::number(card->findChild<TransportNumberedPhotoAvatar *>()->number());
        QStringList expected;
        for (int i = 1; i <= c.ids.size(); ++i)
            expected << QString::number(i);
        EXPECT_EQ(numbers, expected) << c.text.toStdString();
        // Collects every such label, so the check catches a duplicate, or one left behind from an
        // earlier search, as well as a missing one.
        QStringList empty;
        for (auto *label : page->findChildren<QLabel *>(u"studentsEmpty"_s))
            empty << label->text();
        EXPECT_EQ(empty, c.ids.isEmpty() ? QStringList{u"لا يوجد طلاب"_s} : QStringList()) << c.text.toStdString();
    }
}

TEST_F(StudentsPageTest, FollowsChangesOfTheSectionLive)
{
    auto *page = openStudents();
    // With this filter just بلال is listed at first, so the sizes below count matches of the
    // search and show that it stays in force for students arriving later.
    find<QLineEdit>(page, u"studentsSearch"_s)->setText(u"ب"_s);
    QVariantMap fields{{u"fullName"_s, u"باقر"_s}, {u"sectionId"_s, u"rosterA"_s}, {u"schoolId"_s, u"sch1"_s}};
    wait(NorvoDocumentStore::add(u"students"_s, fields));
    // Asserted, because the next line takes the first card and needs the new one to be there. باقر
    // goes before بلال since its second letter, alef, has the lower code.
    ASSERT_TRUE(waitUntil([&] { return page->shownStudents().size() == 2; }));
    EXPECT_EQ(cardTexts(page).first(), u"1|باقر|لا توجد ملاحظات"_s);
    // A softly deleted student loses its section and drops out.
    QVariantMap moved{{u"sectionId"_s, u""_s}, {u"isDeleted"_s, true}};
    wait(NorvoDocumentStore::set(u"students"_s, u"s2"_s, moved, true));
    // s2 still has a matching name; it disappears because its section no longer is the roster,
    // leaving باقر alone.
    ASSERT_TRUE(waitUntil([&] { return page->shownStudents().size() == 1; }));
}

// A roster id of blanks is treated as not given and the page falls back to the section id. The
// stored section does name rosterA, yet the page goes by the arguments it was opened with.
TEST_F(StudentsPageTest, ABlankRosterIdReadsTheSectionsOwnStudents)
{
    auto *page = openStudents(u"subA"_s, u"  "_s);
    EXPECT_EQ(page->studentsSectionId(), u"subA"_s);
    EXPECT_EQ(shownIds(page), QStringList{u"elsewhere"_s});
}

// The search leaves one student on screen, but the sheet must still receive the five of the
// roster. What is typed in the search box must not decide who appears in the marks.
TEST_F(StudentsPageTest, TheMarksSheetGetsEveryStudentOfTheSectionWhateverTheSearch)
{
    auto *page = openStudents();
    find<QLineEdit>(page, u"studentsSearch"_s)->setText(u"زيد"_s);
    bool finished = false;
    QObject::connect(page, &StudentsPage::pdfFinished, page, [&] { finished = true; });
    find<QPushButton>(page, u"studentsPdf"_s)->click();
    // Waits for the signal and for the transition, so that the page on top is the one that was
    // opened.
    ASSERT_TRUE(waitUntil([&] { return finished && !window->isAnimating(); }));
    auto *reports = qobject_cast<ReportsPage *>(window->top());
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->objectName(), u"reportsPage"_s);
    QStringList ids;
    for (const QVariantMap &row : reports->students())
        ids << row.value(u"_documentId"_s).toString();
    // Sorted because the test is about who is passed on, not in which order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s, u"s5"_s}));
    // The reports page gets the subject section subA and not the roster: marks belong to the
    // former, students to the latter. No subject is chosen from here, hence the empty id and name.
    EXPECT_EQ(reports->subjectSectionId(), u"subA"_s);
    EXPECT_EQ(reports->subjectId(), u""_s);
    EXPECT_EQ(reports->subjectName(), u""_s);
}

// Uses the button in the bar where the previous test used the one in the page, so both are
// exercised. The page has to finish, show the reason and stay on top.
TEST_F(StudentsPageTest, AFailedMarksSheetReadIsReportedAndNothingOpens)
{
    auto *page = openStudents();
    bool finished = false;
    QObject::connect(page, &StudentsPage::pdfFinished, page, [&] { finished = true; });
    // The filtered read and the store's whole-collection fallback both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    find<QToolButton>(page, u"studentsBarPdf"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(snack().startsWith(u"حدث خطأ أثناء تحميل قائمة الطلاب: "_s)) << snack().toStdString();
    EXPECT_EQ(window->top(), page);
}

// Follows three ways out of the page in turn. The stack is home, blank screen, students page, so
// the depth is 3 after the two returns; the blank screen is there so that going home has to remove
// more than one page.
TEST_F(StudentsPageTest, OpensAttendanceTheFullReportAndGoesHome)
{
    window->push(new QWidget); // a screen between the home and this one
    auto *page = openStudents();
    find<QPushButton>(page, u"studentsAttendance"_s)->click();
    // The new page is on top as soon as the click is handled, even while the transition runs. It
    // is checked by object name and properties, which needs no knowledge of its class here.
    QWidget *attendance = window->top();
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    ASSERT_EQ(attendance->objectName(), u"sectionAttendancePage"_s);
    // Both ids are passed on: the subject section and the roster from which its students come.
    EXPECT_EQ(attendance->property("sectionId"), u"subA"_s);
    EXPECT_EQ(attendance->property("rosterSectionId"), u"rosterA"_s);
    EXPECT_EQ(attendance->property("lessonTitle"), u"الأول / أ / رياضيات"_s);
    EXPECT_EQ(attendance->property("subjectName"), u""_s);
    EXPECT_EQ(attendance->property("subjectId"), u""_s);
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));

    // Index 3 is the fourth card, s2. Its stored name has blanks around it, and the report must
    // receive the trimmed one.
    tap(cards(page).at(3));
    QWidget *report = window->top();
    ASSERT_EQ(report->objectName(), u"studentFullReportPage"_s);
    EXPECT_EQ(report->property("studentId"), u"s2"_s);
    EXPECT_EQ(report->property("studentName"), u"بلال"_s);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    window->pop();
    // Back on the list with no transition running before the next press, since the home button is
    // part of this page.
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));

    EXPECT_EQ(window->depth(), 3);
    find<QPushButton>(page, u"studentsHome"_s)->click();
    // Checked without waiting: the stack is cut down at once, whatever the transition still shows.
    EXPECT_EQ(window->depth(), 1);
}

TEST_F(StudentsPageTest, TheActionsWaitForTheSectionRead)
{
    // Until the section has been read the actions are off.
    auto *page = static_cast<StudentsPage *>(SectionLinks::studentsPage(u"subA"_s, u"rosterA"_s, u"t"_s));
    // Pushed directly and not through openStudents(), which waits for loading to end; the first
    // checks have to run before the event loop can deliver the section.
    window->push(page);
    EXPECT_TRUE(page->isLoading());
    // Two of these are tool buttons in the bar and two are push buttons in the page, so they are
    // looked up through their common base class.
    for (const char *name : {"studentsBarAttendance", "studentsBarPdf", "studentsAttendance", "studentsPdf"})
        EXPECT_FALSE(find<QAbstractButton>(page, QString::fromLatin1(name))->isEnabled()) << name;
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    for (const char *name : {"studentsBarAttendance", "studentsBarPdf", "studentsAttendance", "studentsPdf"})
        EXPECT_TRUE(find<QAbstractButton>(page, QString::fromLatin1(name))->isEnabled()) << name;
}

// Each card must open its page with the arguments this page was built from. The cases run in turn
// on the same page, which is why each one ends by popping back to it.
TEST_F(StudentScreensTest, StudentDetailsOpensAttendanceAndBehaviourWithTheirArguments)
{
    auto *page = show(new StudentDetailsPage(u"s1"_s, u"أحمد"_s, u"subA"_s, u"رياضيات"_s));
    EXPECT_EQ(shownText(page, u"studentDetailsTitle"_s), u"أحمد"_s);
    // Pairs the card and its texts with the object name of the page it opens and the properties to
    // expect there. The behaviour page also gets the subject name, and an empty extra.
    struct Case { QString card; QString title; QString subtitle; QString opens; QVariantMap properties; };
    const Case cases[] = {
        {u"studentDetailsAttendance"_s, u"الحضور"_s, u"حاضر، غائب، بعذر، متأخر"_s, u"attendancePage"_s,
         {{u"studentId"_s, u"s1"_s}, {u"studentName"_s, u"أحمد"_s}, {u"sectionId"_s, u"subA"_s}}},
        {u"studentDetailsBehavior"_s, u"السلوك"_s, u"ملاحظات يومية للطالب"_s, u"behaviorPage"_s,
         {{u"studentId"_s, u"s1"_s}, {u"studentName"_s, u"أحمد"_s}, {u"sectionId"_s, u"subA"_s},
          {u"subjectName"_s, u"رياضيات"_s}, {u"extra"_s, u""_s}}},
    };
    for (const Case &c : cases) {
        auto *card = find<ProCard>(page, c.card);
        ASSERT_TRUE(card) << c.card.toStdString();
        EXPECT_EQ(card->title(), c.title);
        EXPECT_EQ(card->subtitle(), c.subtitle);
        tap(find<QWidget>(card, u"proCardTapArea"_s));
        QWidget *opened = window->top();
        ASSERT_EQ(opened->objectName(), c.opens);
        // Properties are read by name, so the opened pages need no header here; a name the page
        // does not have yields an invalid value and fails the comparison.
        for (auto it = c.properties.cbegin(); it != c.properties.cend(); ++it)
            EXPECT_EQ(opened->property(it.key().toLatin1().constData()), it.value()) << it.key().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    }
}

// The list hands over to the same editor for adding and for editing; isEdit() and the filled-in
// name tell which way it was opened.
TEST_F(StudentScreensTest, TheManagersStudentListAddsAndEditsThroughTheEditor)
{
    // The stored numbers contradict the alphabet on purpose: بلال has 1 and أحمد 2, and the third
    // student has an empty text for a number. Sorting by number would therefore give a different
    // list.
    seedStudent(u"s1"_s, {{"fullName", "بلال"}, {"sectionId", "secA"}, {"studentNumber", 1}});
    seedStudent(u"s2"_s, {{"fullName", "أحمد"}, {"sectionId", "secA"}, {"studentNumber", 2}});
    seedStudent(u"s3"_s, {{"fullName", "مستورد"}, {"sectionId", "secA"}, {"studentNumber", ""}});
    QWidget *list = show(SectionLinks::managerStudentsManagePage(u"secA"_s, u"الأول / أ"_s, sectionA()));
    EXPECT_EQ(list->property("sectionId"), u"secA"_s);
    EXPECT_EQ(list->property("title"), u"الأول / أ"_s);
    // Looks the labels up anew at every call, so it can be polled while the list is still filling.
    const auto names = [&] {
        QStringList out;
        for (auto *label : list->findChildren<QLabel *>(u"managerStudentName"_s))
            out << label->text();
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return names().size() == 3; }));
    EXPECT_EQ(names(), (QStringList{u"أحمد"_s, u"بلال"_s, u"مستورد"_s})); // by name, numbered or not

    find<QPushButton>(list, u"managerStudentsAdd"_s)->click();
    // The cast gives null if another kind of page is on top, and the assertion stops the test
    // before that pointer is used.
    auto *add = qobject_cast<AddEditStudentPage *>(window->top());
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEdit());
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    // Leaves the editor without saving, so the list still holds the three seeded students.
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->top() == list && !window->isAnimating(); }));

    // A student is edited from its guardian-phone button.
    tap(find<QToolButton>(find<QWidget>(list, u"manageStudent_s1"_s), u"manageGuardianPhone"_s));
    // The button was searched for inside the row of s1, since its object name is not tied to a
    // student; the row's name carries the document id.
    auto *edit = qobject_cast<AddEditStudentPage *>(window->top());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isEdit());
    EXPECT_EQ(find<QLineEdit>(edit, u"addEditStudentName"_s)->text(), u"بلال"_s);
}

} // namespace
