/*
 * Tests the screen that manages the students of one section, at two levels: its rules for phone
 * numbers, destination names and name order are called directly as static functions, and the
 * screen itself is driven through its buttons, menus and dialogs. SetUp seeds a fixed set of
 * sections, a test adds its own students and related rows before showing the page, and the outcome
 * is read both from the widgets and from the stored documents. Loading, moving and hiding finish
 * some time after the click that starts them, so the tests poll with waitUntil before they look.
 * The move and hide tests also follow the documents tied to a student: marks, attendance,
 * behaviour notes and sign-in accounts.
 */
#include "student_records_fixture.h"
#include "widget_input.h"

#include "app_settings.h"
#include "pdf/pdf_document.h"
#include "school/student_import_service.h"
#include "services/norvo_document_store.h"
#include "utils/record_text.h"
#include "school/add_edit_student_page.h"
#include "student_records/manager_student_details_page.h"
#include "student_records/manager_students_manage_page.h"
#include "ui/norvo_dialogs.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace section_students_test {

const QString kGradeName = u"الأول المتوسط"_s;
// The path whose requests StandIn::failNext refuses, given with a count, a status and an HTTP
// method.
const QString kStandInDocuments = u"/rest/v1/norvo_documents"_s;

// The pure rules of the screen.

struct SectionStudentsNumberCase
{
    QString phone;
    // Expected from _iraqWhatsappNumber; empty when the phone holds no digit from 0 to 9.
    QString whatsapp;
    // Expected from _digitsOnly, which keeps plus signs in spite of its name: "+964 (770)
    // 123-4567" gives "+9647701234567".
    QString dialled;
};

class SectionStudentsNumbers : public ::testing::TestWithParam<SectionStudentsNumberCase>
{
};

TEST_P(SectionStudentsNumbers, GivesTheChatNumberAndTheDialledText)
{
    const SectionStudentsNumberCase &c = GetParam();
    // The phone goes into the failure message because all cases share these two expectations.
    EXPECT_EQ(ManagerStudentsManagePage::_iraqWhatsappNumber(c.phone), c.whatsapp) << c.phone.toStdString();
    EXPECT_EQ(ManagerStudentsManagePage::_digitsOnly(c.phone), c.dialled) << c.phone.toStdString();
}

// The chat number drops a leading "+" or "00". A local number gets 964: "0770 123 4567" loses its
// 0 and becomes 9647701234567, and the ten digits of "770-123-4567" get 964 put in front. In "++07
// 70" one plus is left, so the text no longer begins with 0 and the local rule does not apply.
INSTANTIATE_TEST_SUITE_P(
    Phones, SectionStudentsNumbers,
    ::testing::Values(SectionStudentsNumberCase{u"00964 770 123 4567"_s, u"9647701234567"_s, u"009647701234567"_s},
                      SectionStudentsNumberCase{u"+964 (770) 123-4567"_s, u"9647701234567"_s, u"+9647701234567"_s},
                      SectionStudentsNumberCase{u"0770 123 4567"_s, u"9647701234567"_s, u"07701234567"_s},
                      SectionStudentsNumberCase{u"770-123-4567"_s, u"9647701234567"_s, u"7701234567"_s},
                      // Another length beginning with 7 is left as it is.
                      SectionStudentsNumberCase{u"77012345"_s, u"77012345"_s, u"77012345"_s},
                      SectionStudentsNumberCase{u"77012345678"_s, u"77012345678"_s, u"77012345678"_s},
                      SectionStudentsNumberCase{u"+1 555 0100"_s, u"15550100"_s, u"+15550100"_s},
                      // Only one "+" goes; the others stay where they are.
                      SectionStudentsNumberCase{u"++07 70"_s, u"+0770"_s, u"++0770"_s},
                      // Only the digits 0 to 9 count.
                      SectionStudentsNumberCase{u"٠٧٧٠١٢٣٤٥٦٧"_s, QString(), QString()},
                      SectionStudentsNumberCase{u"لا يوجد"_s, QString(), QString()}));

TEST(SectionStudentsRules, TheGuardianPhoneIsTheFirstFilledOfItsThreeFields)
{
    // A field of blanks counts as unfilled, so guardianPhone is passed over; parentPhone then wins
    // over fatherPhone and comes back trimmed.
    EXPECT_EQ(ManagerStudentsManagePage::_guardianPhone(
                  {{u"guardianPhone"_s, u"  "_s}, {u"parentPhone"_s, u" 0770 "_s}, {u"fatherPhone"_s, u"0780"_s}}),
              u"0770"_s);
    // A phone stored as a number must read as its plain digits.
    EXPECT_EQ(ManagerStudentsManagePage::_guardianPhone({{u"fatherPhone"_s, 7801234567LL}}), u"7801234567"_s);
    // The register also reads phoneNumber; this screen does not.
    EXPECT_EQ(ManagerStudentsManagePage::_guardianPhone({{u"phoneNumber"_s, u"0790"_s}}), QString());
}

TEST(SectionStudentsRules, NamesADestination)
{
    using Page = ManagerStudentsManagePage;
    // The name is trimmed before the word for "section" goes in front of it.
    EXPECT_EQ(Page::_destinationName({{u"name"_s, u" ب "_s}}), u"الشعبة ب"_s);
    // The flag wins over a name that is filled in.
    EXPECT_EQ(Page::_destinationName({{u"name"_s, u"ب"_s}, {u"isNoSection"_s, true}}), u"الشعبة الرئيسية"_s);
    // A blank or absent name gets the same label as the main section, so two different
    // destinations can look alike in the list.
    EXPECT_EQ(Page::_destinationName({{u"name"_s, u"  "_s}}), u"الشعبة الرئيسية"_s);
    EXPECT_EQ(Page::_destinationName({}), u"الشعبة الرئيسية"_s);
    // Only the boolean marks the main section.
    EXPECT_EQ(Page::_destinationName({{u"name"_s, u"ج"_s}, {u"isNoSection"_s, u"true"_s}}), u"الشعبة ج"_s);
}

TEST(SectionStudentsRules, NamesThatDifferOnlyInWritingSortTogetherByTheNamesThemselves)
{
    // Holds pairs that differ in a hamza, a vowel mark, the final letter or a doubled space,
    // placed apart so that sorting has to bring them together.
    QStringList names{u"مُحمد"_s, u"فاطمه"_s, u"عبد الله"_s, u"احمد"_s, u"زينب"_s,
                      u"محمد"_s, u"فاطمة"_s, u"عبد  الله"_s, u"أحمد"_s, u"إبراهيم"_s};
    // _compareNames is a three-way comparison, while std::sort wants a strict "less than", hence
    // the test against 0.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return ManagerStudentsManagePage::_compareNames(a, b) < 0;
    });
    // Within a pair the raw text decides by code point: "أ" (U+0623) comes before "ا" (U+0627),
    // "ة" before "ه", and the doubled space before the single one. Without this second step the
    // order inside a pair would be open, as std::sort is not stable.
    EXPECT_EQ(names, (QStringList{u"إبراهيم"_s, u"أحمد"_s, u"احمد"_s, u"زينب"_s, u"عبد  الله"_s, u"عبد الله"_s,
                                  u"فاطمة"_s, u"فاطمه"_s, u"محمد"_s, u"مُحمد"_s}));
    EXPECT_EQ(ManagerStudentsManagePage::_compareNames(u"علي"_s, u"علي"_s), 0);
}

// The screen, as a signed-in manager of the school.

class SectionStudentsTest : public StudentRecordsTest
{
protected:
    // Seeds seven sections. Four of them are destinations for a student of secA: secB, secMain,
    // secD and secNameless. Tests that check the offered list or the written fields depend on
    // these exact records.
    void SetUp() override
    {
        StudentRecordsTest::SetUp();
        seedGrade(u"g1"_s, u"sch1"_s, kGradeName);
        seedSection(u"secA"_s, u"sch1"_s, kGradeName, u"أ"_s, {{"gradeId", "g1"}, {"schoolName", kSchool1}});
        // Among these sections secB alone has a subject and a teacher, so a move into it shows
        // that the student takes them over.
        seedSection(u"secB"_s, u"sch1"_s, kGradeName, u"ب"_s,
                    {{"gradeId", "g1"}, {"schoolName", kSchool1}, {"subject", "الرياضيات"}, {"teacherId", "t1"},
                     {"teacherName", "أستاذ علي"}});
        // The stored name differs from the label in the dialog: a moved student gets "رئيسية" as
        // sectionName, while the list says "الشعبة الرئيسية".
        seedSection(u"secMain"_s, u"sch1"_s, kGradeName, u"رئيسية"_s,
                    {{"gradeId", "g1"}, {"schoolName", kSchool1}, {"isNoSection", true}});
        seedSection(u"secD"_s, u"sch1"_s, kGradeName, u"د"_s, {{"gradeId", "g1"}});
        // Has no name and no isNoSection flag, so it is listed under the main section's label
        // through the fallback for blank names.
        seedSection(u"secNameless"_s, u"sch1"_s, kGradeName, QString(), {{"gradeId", "g1"}});
        // Not destinations of secA: another grade, and the same grade id in another school.
        seedSection(u"secGrade2"_s, u"sch1"_s, u"الثاني المتوسط"_s, u"أ"_s, {{"gradeId", "g2"}});
        seedSection(u"secElsewhere"_s, u"sch2"_s, kGradeName, u"هـ"_s, {{"gradeId", "g1"}});
    }

    void TearDown() override
    {
        // The picker is set through a static call and would outlive the test that replaced it, so
        // it is cleared after each test.
        StudentImportService::setFilePicker(nullptr);
        StudentRecordsTest::TearDown();
    }

    // The record handed to the page along with the section id, which is not part of it. Tests that
    // need a gap in the record remove a key from this copy.
    static QVariantMap sectionA()
    {
        return {{u"gradeId"_s, u"g1"_s}, {u"schoolId"_s, u"sch1"_s}, {u"name"_s, u"أ"_s},
                {u"gradeName"_s, kGradeName}, {u"schoolName"_s, kSchool1}};
    }

    // A student of the section as the client writes them.
    static void seedPupil(const QString &id, const QString &name, const QString &sectionId, QJsonObject fields = {})
    {
        // The name, section and grade name given here replace those in fields, so a student with a
        // null name has to be seeded through seedStudent instead.
        fields.insert(u"fullName"_s, name);
        fields.insert(u"sectionId"_s, sectionId);
        // The grade id, by contrast, is a default that the caller may override.
        if (!fields.contains(u"gradeId"_s))
            fields.insert(u"gradeId"_s, u"g1"_s);
        fields.insert(u"gradeName"_s, kGradeName);
        seedStudent(id, u"sch1"_s, fields);
    }

    // Shows the page and waits for its list. With 0 expected cards it waits for the empty-list
    // text, because a page that is still loading has no cards either. It uses EXPECT since ASSERT
    // cannot be used in a function that returns a value; a timeout is reported and the page is
    // returned all the same.
    ManagerStudentsManagePage *open(int expectedCards, const QString &sectionId = u"secA"_s,
                                    const QVariantMap &section = sectionA())
    {
        auto *page = show(new ManagerStudentsManagePage(sectionId, u"الأول المتوسط / أ"_s, section));
        EXPECT_TRUE(waitUntil([&] {
            return expectedCards == 0 ? !shownText(page, u"manageStudentsEmpty"_s).isEmpty()
                                      : cards(page).size() == expectedCards;
        }));
        return page;
    }

    // Selects by object name prefix, so watermark cards used for something else are left out. The
    // result follows the order of the child widgets, which names() and the badge check take as the
    // order on screen.
    static QList<DovraneWatermarkCard *> cards(const QWidget *page)
    {
        QList<DovraneWatermarkCard *> out;
        for (DovraneWatermarkCard *card : page->findChildren<DovraneWatermarkCard *>())
            if (card->objectName().startsWith(u"manageStudent_"_s))
                out << card;
        return out;
    }

    static QStringList names(const QWidget *page)
    {
        QStringList out;
        for (const DovraneWatermarkCard *card : cards(page))
            out << find<QLabel>(card, u"managerStudentName"_s)->text();
        return out;
    }

    static QWidget *card(const QWidget *page, const QString &studentId)
    {
        return find<QWidget>(page, u"manageStudent_"_s + studentId);
    }

    // A tap on the card itself, in its top padding (away from its buttons).
    static void tapCard(QWidget *card) { QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 5)); }

    // Opens the student's own menu and triggers the entry with the given object name. A failed
    // ASSERT leaves this helper but not the calling test, so callers go on to check for the dialog
    // or message they expect.
    void pickFromMenu(ManagerStudentsManagePage *page, const QString &studentId, const QString &action)
    {
        // Menu entries are disabled while a move runs, so a pick made too early would fail the
        // isEnabled check below.
        ASSERT_TRUE(waitUntil([&] { return !page->isMoving(); }));
        find<QToolButton>(card(page, studentId), u"manageStudentMenu"_s)->click();
        QMenu *menu = nullptr;
        // Asks for a visible menu, so that one closed earlier but still a child of the page is not
        // taken by mistake.
        ASSERT_TRUE(waitUntil([&] {
            for (QMenu *open : page->findChildren<QMenu *>(u"manageStudentMenuList"_s))
                if (open->isVisible())
                    menu = open;
            return menu != nullptr;
        }));
        QAction *entry = menu->findChild<QAction *>(action);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
    }

    // Waits for the dialog to open and gives null when it does not come, so callers assert the
    // result before using it.
    static QDialog *dialog(const QString &name)
    {
        QDialog *open = nullptr;
        waitUntil([&] { return (open = NorvoDialogs::findOpen(name)) != nullptr; });
        return open;
    }

    // Keeps the order and the duplicates of the box, both of which the tests compare.
    static QStringList destinationLabels(const QDialog *dialog)
    {
        QStringList out;
        const auto *box = find<QComboBox>(dialog, u"moveDestination"_s);
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    static void choose(QDialog *dialog, const QString &label)
    {
        auto *box = find<QComboBox>(dialog, u"moveDestination"_s);
        // Gives the first entry with this text, or -1. The main section's label occurs twice, and
        // the first one is secMain, since flagged main sections are listed ahead.
        const int index = box->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        box->setCurrentIndex(index);
    }

    // Waits for this exact text, so a message left over from an earlier step does not end the
    // wait.
    bool barSays(const QString &text)
    {
        return waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == text; });
    }

    static QString text(const QString &collection, const QString &id, const QString &key)
    {
        return RecordText::of(stored(collection, id), key);
    }

    // Every studentNumber of the section's students, by name.
    QMap<QString, int> numbers(const QString &sectionId)
    {
        // Keyed by name, so students of one section need different names here. It reads the store
        // and not the badges: a badge shows a position, this shows the number that was saved.
        QMap<QString, int> out;
        QVariantMap filter{{u"sectionId"_s, sectionId}};
        for (const QVariantMap &student : wait(NorvoDocumentStore::where(u"students"_s, filter)))
            out.insert(RecordText::of(student, u"fullName"_s), student.value(u"studentNumber"_s).toInt());
        return out;
    }

    // A marks, an attendance and a behaviour row of the student in secA; the attendance and
    // behaviour rows carry their school unless told not to.
    static void seedRows(const QString &studentId, bool withSchool = true)
    {
        // The part common to all three rows. Section id and name are both set, so a move has to
        // change both in each row.
        QJsonObject row{{"studentId", studentId}, {"sectionId", "secA"}, {"sectionName", "أ"}};
        // Copied before the school is added below, so the marks row has no schoolId in either
        // mode.
        QJsonObject marks = row;
        marks.insert(u"subjectId"_s, u"subj1"_s);
        // A nested value that a move must carry through unchanged; only the section fields around
        // it may differ afterwards.
        marks.insert(u"marks"_s, QJsonObject{{"midYear", 40}});
        seedDocument(u"marks"_s, u"m_"_s + studentId, marks);
        if (withSchool)
            row.insert(u"schoolId"_s, u"sch1"_s);
        QJsonObject present = row;
        present.insert(u"status"_s, u"حاضر"_s);
        seedDocument(u"attendance"_s, u"a_"_s + studentId, present);
        QJsonObject note = row;
        note.insert(u"note"_s, u"مشارك"_s);
        seedDocument(u"behavior_notes"_s, u"n_"_s + studentId, note);
    }

    void expectRowsIn(const QString &studentId, const QString &sectionId, const QString &sectionName)
    {
        // The prefixes have to match the document ids that seedRows builds, such as "m_s1" for the
        // marks of s1.
        const QList<QPair<QString, QString>> rows{
            {u"marks"_s, u"m_"_s}, {u"attendance"_s, u"a_"_s}, {u"behavior_notes"_s, u"n_"_s}};
        for (const auto &[collection, prefix] : rows) {
            const QString id = prefix + studentId;
            EXPECT_EQ(text(collection, id, u"sectionId"_s), sectionId) << collection.toStdString();
            EXPECT_EQ(text(collection, id, u"sectionName"_s), sectionName) << collection.toStdString();
        }
    }
};

TEST_F(SectionStudentsTest, ListsTheSectionLiveInNameOrderWithNumbersNotesAndGuardianButtons)
{
    // A note of blanks counts as no note and shows the placeholder.
    seedPupil(u"s1"_s, u"مُحمد"_s, u"secA"_s, {{"note", "  "}});
    seedPupil(u"s2"_s, u"محمد"_s, u"secA"_s, {{"parentPhone", "0770 123 4567"}, {"note", "متفوق"}});
    // The stored number 1 is not what the card shows: this student stands third and its badge says
    // 3.
    seedPupil(u"s3"_s, u"احمد"_s, u"secA"_s, {{"studentNumber", 1}});
    seedPupil(u"s4"_s, u"أحمد"_s, u"secA"_s, {{"phoneNumber", "0790"}});
    // A null name shows as a placeholder. Seeded directly because seedPupil would write a text
    // there.
    seedStudent(u"s5"_s, u"sch1"_s, {{"sectionId", "secA"}, {"fullName", QJsonValue::Null}});
    // Belongs to another section, which is why five cards are expected from six students.
    seedPupil(u"s6"_s, u"بلال"_s, u"secB"_s);

    ManagerStudentsManagePage *page = open(5);
    EXPECT_EQ(page->property("sectionId"), u"secA"_s);
    EXPECT_EQ(page->property("section").toMap().value(u"gradeId"_s), u"g1"_s);
    // The nameless student comes first. Its placeholder would fall between "احمد" and "محمد" if
    // the shown text were sorted, so the order goes by the empty name.
    EXPECT_EQ(names(page), (QStringList{u"طالب بدون اسم"_s, u"أحمد"_s, u"احمد"_s, u"محمد"_s, u"مُحمد"_s}));
    QList<int> badges;
    for (const DovraneWatermarkCard *c : cards(page))
        badges << find<TransportNumberedPhotoAvatar>(c, QString())->number();
    EXPECT_EQ(badges, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(find<QLabel>(card(page, u"s1"_s), u"managerStudentNote"_s)->text(), u"لا توجد ملاحظات"_s);
    EXPECT_EQ(find<QLabel>(card(page, u"s2"_s), u"managerStudentNote"_s)->text(), u"متفوق"_s);

    struct GuardianButtons
    {
        QString studentId;
        // Calling and chatting need a phone. The third button stays enabled without one, as it is
        // the way to add it, and tells the two states apart by tooltip and colour.
        bool linksEnabled;
        QString phoneLabel;
        QColor phoneColour;
    };
    const QList<GuardianButtons> expected{
        {u"s2"_s, true, u"تعديل رقم ولي الأمر"_s, QColor(0xFF2E7D32)},
        {u"s1"_s, false, u"إضافة رقم ولي الأمر"_s, QColor(0xFFC62828)},
        // phoneNumber is not this screen's guardian phone.
        {u"s4"_s, false, u"إضافة رقم ولي الأمر"_s, QColor(0xFFC62828)},
    };
    for (const GuardianButtons &e : expected) {
        const QWidget *c = card(page, e.studentId);
        EXPECT_EQ(find<QToolButton>(c, u"manageCallGuardian"_s)->isEnabled(), e.linksEnabled) << e.studentId.toStdString();
        EXPECT_EQ(find<QToolButton>(c, u"manageWhatsappGuardian"_s)->isEnabled(), e.linksEnabled);
        EXPECT_EQ(find<QToolButton>(c, u"manageCallGuardian"_s)->toolTip(), u"اتصال بولي الأمر"_s);
        EXPECT_EQ(find<QToolButton>(c, u"manageWhatsappGuardian"_s)->toolTip(), u"واتساب ولي الأمر"_s);
        auto *phone = find<QToolButton>(c, u"manageGuardianPhone"_s);
        EXPECT_TRUE(phone->isEnabled());
        EXPECT_EQ(phone->toolTip(), e.phoneLabel);
        // name() gives the colour as "#2e7d32", without alpha, and the property has to hold it in
        // that form.
        EXPECT_EQ(phone->property("colour").toString(), e.phoneColour.name());
    }
    EXPECT_TRUE(find<QPushButton>(page, u"manageMoveMany"_s)->isEnabled());
    EXPECT_EQ(find<QPushButton>(page, u"manageImport"_s)->text(), u"استيراد PDF / Excel"_s);

    // Students added elsewhere show up, in their place.
    seedPupil(u"s7"_s, u"إبراهيم"_s, u"secA"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 6; }));
    // Second place: after the nameless student, and before "أحمد" because "ب" sorts before "ح"
    // once the leading letters count as equal.
    EXPECT_EQ(names(page).at(1), u"إبراهيم"_s);
}

TEST_F(SectionStudentsTest, AnEmptySectionSaysSoAndCannotMoveAnyone)
{
    ManagerStudentsManagePage *page = open(0);
    EXPECT_EQ(shownText(page, u"manageStudentsEmpty"_s), u"لا يوجد طلاب بعد"_s);
    EXPECT_FALSE(find<QPushButton>(page, u"manageMoveMany"_s)->isEnabled());
}

TEST_F(SectionStudentsTest, AFailedListSaysWhy)
{
    // A student exists, so the absence of cards below is due to the failed read and not to an
    // empty section.
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s);
    // The filtered read and the whole-collection read after it.
    StandIn::failNext(kStandInDocuments, 2, 500, "GET");
    // Shown without open(), which would wait for cards or for the empty text, and neither comes
    // here.
    auto *page = show(new ManagerStudentsManagePage(u"secA"_s, u"الأول المتوسط / أ"_s, sectionA()));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"manageStudentsError"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(page, u"manageStudentsError"_s).startsWith(u"حدث خطأ:\n"_s));
    // Longer than the heading alone: some reason must follow, whatever its wording.
    EXPECT_GT(shownText(page, u"manageStudentsError"_s).size(), QString(u"حدث خطأ:\n"_s).size());
    EXPECT_TRUE(cards(page).isEmpty());
    EXPECT_FALSE(find<QPushButton>(page, u"manageMoveMany"_s)->isEnabled());
}

TEST_F(SectionStudentsTest, TheImportFillsThisSectionAndTheListShowsTheNewStudents)
{
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s);
    // A real PDF with a heading line and two names. The heading must not turn into a student, so
    // one existing and two imported students make three cards.
    NorvoPdfDocument list;
    for (const QString &line : {u"اسم الطالب"_s, u"زينب علي"_s, u"أحمد محمد"_s})
        list.addParagraph(line, NorvoPdfTextStyle::regular(13));
    const QByteArray pdf = list.toPdf();
    // Replaces the file dialog. The lambda holds its own copy of the bytes, as it runs later, when
    // the import button is clicked.
    StudentImportService::setFilePicker(
        [pdf](QWidget *) { return std::optional(StudentImportService::PickedFile{u"الأول أ.pdf"_s, pdf}); });
    ManagerStudentsManagePage *page = open(1);

    find<QPushButton>(page, u"manageImport"_s)->click();
    QDialog *review = dialog(u"studentImportDialog"_s);
    ASSERT_TRUE(review);
    find<QPushButton>(review, u"studentImportConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 3; }));
    EXPECT_EQ(names(page), (QStringList{u"أحمد محمد"_s, u"بلال"_s, u"زينب علي"_s}));
    // The cards can appear before the import has ended. The button being enabled again is the sign
    // to wait for before the saved numbers are read.
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(page, u"manageImport"_s)->isEnabled(); }));
    // The whole section is numbered by name, so the student who was already there gets 2, between
    // the two new ones.
    EXPECT_EQ(numbers(u"secA"_s), (QMap<QString, int>{{u"أحمد محمد"_s, 1}, {u"بلال"_s, 2}, {u"زينب علي"_s, 3}}));
}

TEST_F(SectionStudentsTest, TheCardOpensTheDetailsAndTheFormsOpenForTheStudentOrANewOne)
{
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s);
    seedStudent(u"s2"_s, u"sch1"_s, {{"sectionId", "secA"}, {"guardianPhone", "07701234567"}, {"fullName", QJsonValue::Null}});
    ManagerStudentsManagePage *page = open(2);

    // A disabled guardian button takes the tap itself: nothing opens.
    tap(find<QToolButton>(card(page, u"s1"_s), u"manageCallGuardian"_s));
    // Lets queued events run, so that a page or link opened late would be seen by the checks that
    // follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->top(), page);
    EXPECT_TRUE(openedUrls.isEmpty());

    tapCard(card(page, u"s2"_s));
    auto *details = qobject_cast<ManagerStudentDetailsPage *>(window->top());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->property("studentId"), u"s2"_s);
    // The details page receives the placeholder and not an empty name.
    EXPECT_EQ(details->property("fullName"), u"طالب بدون اسم"_s);
    // The slide to the new page has to end before pop(), and the slide back before the next tap,
    // or that tap could meet a window still in motion.
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));

    // s1 has no guardian phone, so this is the "add" state of the button; it opens the edit form
    // of the existing student.
    tap(find<QToolButton>(card(page, u"s1"_s), u"manageGuardianPhone"_s));
    auto *edit = qobject_cast<AddEditStudentPage *>(window->top());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isEdit());
    EXPECT_EQ(find<QLineEdit>(edit, u"addEditStudentName"_s)->text(), u"بلال"_s);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));

    find<QPushButton>(page, u"managerStudentsAdd"_s)->click();
    auto *add = qobject_cast<AddEditStudentPage *>(window->top());
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEdit());
}

struct SectionStudentsLinkCase
{
    QString phone;
    // Object name of the card button to tap.
    QString button;
    // The answer the page gets when it asks for the link to be opened.
    bool launcherOpens;
    QString url;     // empty: nothing opened
    QString message; // empty: nothing shown
};

// Takes the parameter through WithParamInterface because SectionStudentsTest is already a gtest
// fixture; TestWithParam would bring in a second ::testing::Test base.
class SectionStudentsLinks : public SectionStudentsTest, public ::testing::WithParamInterface<SectionStudentsLinkCase>
{
};

TEST_P(SectionStudentsLinks, OpenTheDialerOrTheChatOrSayWhyNot)
{
    const SectionStudentsLinkCase &c = GetParam();
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s, {{"guardianPhone", c.phone}});
    ManagerStudentsManagePage *page = open(1);
    openUrlAnswer = c.launcherOpens;
    auto *button = find<QToolButton>(card(page, u"s1"_s), c.button);
    ASSERT_TRUE(button->isEnabled());
    tap(button);
    if (c.message.isEmpty()) {
        // There is no message to wait for, so pending events are run before checking that none was
        // shown.
        QCoreApplication::processEvents();
        EXPECT_EQ(NorvoSnackBar::currentText(window.get()), QString());
    } else {
        EXPECT_EQ(barText(), c.message);
    }
    QStringList opened;
    for (const QUrl &url : openedUrls)
        opened << url.toString();
    // The link is recorded even when the launcher refuses it, so the refused cases expect both a
    // link and a message.
    EXPECT_EQ(opened, c.url.isEmpty() ? QStringList() : QStringList{c.url});
}

// The dialer gets the number as written, less its separators: "0770 123 4567" becomes
// tel:07701234567. The chat link gets the converted form, so "0770-123-4567" and "7701234567" both
// end in 9647701234567.
INSTANTIATE_TEST_SUITE_P(
    Guardian, SectionStudentsLinks,
    ::testing::Values(
        SectionStudentsLinkCase{u"+964 770 123 4567"_s, u"manageCallGuardian"_s, true, u"tel:+9647701234567"_s, {}},
        SectionStudentsLinkCase{u"0770-123-4567"_s, u"manageWhatsappGuardian"_s, true,
                                AppSettings::chatLinkBase() + u"9647701234567"_s, {}},
        SectionStudentsLinkCase{u"0770 123 4567"_s, u"manageCallGuardian"_s, false, u"tel:07701234567"_s,
                                u"تعذر فتح تطبيق الاتصال"_s},
        SectionStudentsLinkCase{u"7701234567"_s, u"manageWhatsappGuardian"_s, false,
                                AppSettings::chatLinkBase() + u"9647701234567"_s, u"تعذر فتح واتساب"_s},
        // A phone without a digit enables the buttons, which then do nothing.
        SectionStudentsLinkCase{u"غير متوفر"_s, u"manageCallGuardian"_s, true, {}, {}},
        SectionStudentsLinkCase{u"غير متوفر"_s, u"manageWhatsappGuardian"_s, true, {}, {}}));

TEST_F(SectionStudentsTest, OffersTheGradesOtherSectionsWithTheMainSectionFirst)
{
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s);
    // The section record may lack the grade: it comes from the stored section.
    QVariantMap section = sectionA();
    // Leaves the page with only the section id to find the grade by, while the school is still
    // known from the record.
    section.remove(u"gradeId"_s);
    ManagerStudentsManagePage *page = open(1, u"secA"_s, section);

    pickFromMenu(page, u"s1"_s, u"manageStudentMove"_s);
    QDialog *one = dialog(u"moveStudentDialog"_s);
    ASSERT_TRUE(one);
    const QStringList offered = destinationLabels(one);
    // secA itself, the section of another grade and the one of another school are absent. The
    // first label stands for both secMain and secNameless.
    EXPECT_EQ(offered, (QStringList{u"الشعبة الرئيسية"_s, u"الشعبة الرئيسية"_s, u"الشعبة ب"_s, u"الشعبة د"_s}));
    // Nothing is chosen beforehand, so a student cannot be moved by confirming at once.
    EXPECT_EQ(find<QComboBox>(one, u"moveDestination"_s)->currentIndex(), -1);
    EXPECT_FALSE(find<QPushButton>(one, u"moveConfirm"_s)->isEnabled());
    find<QPushButton>(one, u"moveCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"moveStudentDialog"_s); }));

    auto *moveMany = find<QPushButton>(page, u"manageMoveMany"_s);
    ASSERT_TRUE(waitUntil([&] { return moveMany->isEnabled(); })); // back once the cancelled move ends
    moveMany->click();
    QDialog *many = dialog(u"moveStudentsDialog"_s);
    ASSERT_TRUE(many);
    EXPECT_EQ(destinationLabels(many), offered);
    find<QPushButton>(many, u"moveCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"moveStudentsDialog"_s); }));
    // Neither of the two cancelled dialogs may have moved the student.
    EXPECT_EQ(text(u"students"_s, u"s1"_s, u"sectionId"_s), u"secA"_s);
}

struct SectionStudentsNowhereCase
{
    QString sectionId;
    QJsonObject stored;  // the stored section
    // May lack the grade id, like the stored section; then there is no grade to look for
    // destinations in.
    QVariantMap record;  // as the sections screen hands it over
};

class SectionStudentsNowhere : public SectionStudentsTest,
                               public ::testing::WithParamInterface<SectionStudentsNowhereCase>
{
};

TEST_P(SectionStudentsNowhere, BothMovesSayThereIsNoOtherSection)
{
    const SectionStudentsNowhereCase &c = GetParam();
    // Stands beside the sections from SetUp and shares their school and grade name, so a search by
    // name would find destinations and fail this test.
    seedSection(c.sectionId, u"sch1"_s, kGradeName, u"وحيدة"_s, c.stored);
    seedPupil(u"s1"_s, u"بلال"_s, c.sectionId);
    ManagerStudentsManagePage *page = open(1, c.sectionId, c.record);

    pickFromMenu(page, u"s1"_s, u"manageStudentMove"_s);
    EXPECT_EQ(barText(), u"لا توجد شعبة أخرى داخل هذا الصف"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"moveStudentDialog"_s), nullptr);
    // Blanks the bar, so that the same sentence further down has to come from the second attempt.
    NorvoSnackBar::show(window.get(), QString());
    auto *moveMany = find<QPushButton>(page, u"manageMoveMany"_s);
    ASSERT_TRUE(waitUntil([&] { return moveMany->isEnabled(); }));
    moveMany->click();
    EXPECT_TRUE(barSays(u"لا توجد شعبة أخرى داخل هذا الصف"_s));
    EXPECT_EQ(NorvoDialogs::findOpen(u"moveStudentsDialog"_s), nullptr);
}

// secLoose has no grade id in either record, and secSolo is alone in grade g9. The student carries
// the default grade g1 in both cases, which must not be used in place of the section's grade.
INSTANTIATE_TEST_SUITE_P(
    Sections, SectionStudentsNowhere,
    ::testing::Values(SectionStudentsNowhereCase{u"secLoose"_s, {}, {{u"schoolId"_s, u"sch1"_s}}},
                      SectionStudentsNowhereCase{u"secSolo"_s, {{"gradeId", "g9"}},
                                                 {{u"gradeId"_s, u"g9"_s}, {u"schoolId"_s, u"sch1"_s}}}));

TEST_F(SectionStudentsTest, MovingAStudentTakesItsRowsAlongRenumbersBothSectionsAndLeavesItsAccount)
{
    // The fee is not part of the section and has to survive the move unchanged.
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s, {{"studentNumber", 2}, {"sectionName", "أ"}, {"tuitionFee", 500000}});
    seedPupil(u"s2"_s, u"أحمد"_s, u"secA"_s, {{"studentNumber", 1}});
    seedPupil(u"s3"_s, u"سامر"_s, u"secA"_s, {{"studentNumber", 3}});
    seedPupil(u"s4"_s, u"تامر"_s, u"secB"_s, {{"studentNumber", 1}});
    seedRows(u"s1"_s, false); // rows placed only by their student
    // Rows of a student who stays; they show that a move picks rows by student and not by section.
    seedRows(u"s2"_s);
    seedDocument(u"users"_s, u"acc1"_s,
                 {{"studentId", "s1"}, {"role", "student"}, {"schoolId", "sch1"}, {"sectionId", "secA"},
                  {"sectionName", "أ"}, {"isActive", true}});
    ManagerStudentsManagePage *page = open(3);
    // While the move runs, no other move or hiding can start.
    QStringList offeredMidMove;
    // The signal is emitted in the middle of the move, so this slot sees the page as a user would
    // at that moment. It collects the names of whatever is still enabled, and the list is checked
    // once the move has ended.
    QObject::connect(page, &ManagerStudentsManagePage::studentRowsMoved, page, [&] {
        if (find<QPushButton>(page, u"manageMoveMany"_s)->isEnabled())
            offeredMidMove << u"manageMoveMany"_s;
        find<QToolButton>(card(page, u"s2"_s), u"manageStudentMenu"_s)->click();
        for (QMenu *menu : page->findChildren<QMenu *>(u"manageStudentMenuList"_s)) {
            for (QAction *action : menu->actions())
                if (action->isEnabled())
                    offeredMidMove << action->objectName();
            // Closed again, so the menu does not stay visible over the page.
            menu->close();
        }
    });

    pickFromMenu(page, u"s1"_s, u"manageStudentMove"_s);
    QDialog *one = dialog(u"moveStudentDialog"_s);
    ASSERT_TRUE(one);
    choose(one, u"الشعبة ب"_s);
    auto *confirm = find<QPushButton>(one, u"moveConfirm"_s);
    EXPECT_EQ(confirm->text(), u"نقل"_s);
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    EXPECT_EQ(barText(), u"تم نقل الطالب بنجاح"_s);
    EXPECT_EQ(offeredMidMove, QStringList());
    EXPECT_FALSE(page->isMoving());

    const QVariantMap moved = stored(u"students"_s, u"s1"_s);
    // The fields a student takes from the target section. Subject and teacher were not set on the
    // student before, so they can come only from secB.
    const QList<QPair<QString, QString>> fields{
        {u"sectionId"_s, u"secB"_s},       {u"sectionName"_s, u"ب"_s},        {u"gradeId"_s, u"g1"_s},
        {u"gradeName"_s, kGradeName},      {u"schoolId"_s, u"sch1"_s},        {u"schoolName"_s, kSchool1},
        {u"subject"_s, u"الرياضيات"_s},    {u"teacherId"_s, u"t1"_s},         {u"teacherName"_s, u"أستاذ علي"_s},
    };
    for (const auto &[key, value] : fields)
        EXPECT_EQ(RecordText::of(moved, key), value) << key.toStdString();
    EXPECT_FALSE(RecordText::of(moved, u"updatedAt"_s).isEmpty());
    EXPECT_EQ(moved.value(u"tuitionFee"_s).toInt(), 500000);
    // These attendance and behaviour rows have no schoolId, so looking rows up by school as well
    // would have missed them.
    expectRowsIn(u"s1"_s, u"secB"_s, u"ب"_s);
    EXPECT_FALSE(text(u"attendance"_s, u"a_s1"_s, u"updatedAt"_s).isEmpty());
    EXPECT_EQ(stored(u"marks"_s, u"m_s1"_s).value(u"marks"_s).toMap().value(u"midYear"_s).toInt(), 40);
    expectRowsIn(u"s2"_s, u"secA"_s, u"أ"_s);
    // The sign-in account keeps its section: the edit-and-move screen is the one that changes it.
    EXPECT_EQ(text(u"users"_s, u"acc1"_s, u"sectionId"_s), u"secA"_s);

    // The gap left by the move is closed: "سامر" goes from 3 to 2.
    EXPECT_EQ(numbers(u"secA"_s), (QMap<QString, int>{{u"أحمد"_s, 1}, {u"سامر"_s, 2}}));
    // Numbers follow the names and not the order of arrival: "بلال" takes 1 and "تامر", who had
    // it, becomes 2.
    EXPECT_EQ(numbers(u"secB"_s), (QMap<QString, int>{{u"بلال"_s, 1}, {u"تامر"_s, 2}}));
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 2; }));
    EXPECT_EQ(names(page), (QStringList{u"أحمد"_s, u"سامر"_s}));
}

TEST_F(SectionStudentsTest, MovingSeveralStudentsMovesTheTickedOnesAndCountsThem)
{
    // Values from an earlier section, which the move has to clear because secMain has none to
    // replace them.
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s, {{"subject", "قديمة"}, {"teacherName", "أستاذ سابق"}});
    seedPupil(u"s2"_s, u"أحمد"_s, u"secA"_s);
    seedPupil(u"s3"_s, u"سامر"_s, u"secA"_s);
    seedPupil(u"s4"_s, u"تامر"_s, u"secMain"_s, {{"studentNumber", 1}});
    seedRows(u"s1"_s);
    seedRows(u"s3"_s);
    ManagerStudentsManagePage *page = open(3);

    find<QPushButton>(page, u"manageMoveMany"_s)->click();
    QDialog *many = dialog(u"moveStudentsDialog"_s);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->width(), 450);
    QStringList listed;
    for (const QCheckBox *box : many->findChildren<QCheckBox *>()) {
        listed << box->text();
        EXPECT_FALSE(box->isChecked());
    }
    // The same name order as the cards, with nobody ticked at first.
    EXPECT_EQ(listed, (QStringList{u"أحمد"_s, u"بلال"_s, u"سامر"_s}));
    auto *confirm = find<QPushButton>(many, u"moveConfirm"_s);
    EXPECT_EQ(confirm->text(), u"نقل المحددين"_s);
    find<QCheckBox>(many, u"moveStudentCheck_s1"_s)->setChecked(true);
    EXPECT_FALSE(confirm->isEnabled()); // no destination yet
    // Picks the first of the two entries with this label, which is secMain, as the stored section
    // ids below confirm.
    choose(many, u"الشعبة الرئيسية"_s);
    EXPECT_TRUE(confirm->isEnabled());
    // Confirming needs a destination and at least one ticked student. Unticking the last one must
    // disable the button again, even with the destination chosen.
    find<QCheckBox>(many, u"moveStudentCheck_s1"_s)->setChecked(false);
    EXPECT_FALSE(confirm->isEnabled()); // nobody ticked
    find<QCheckBox>(many, u"moveStudentCheck_s1"_s)->setChecked(true);
    find<QCheckBox>(many, u"moveStudentCheck_s3"_s)->setChecked(true);
    confirm->click();
    EXPECT_EQ(barText(), u"تم نقل 2 طالب بنجاح"_s);

    for (const QString &id : {u"s1"_s, u"s3"_s}) {
        EXPECT_EQ(text(u"students"_s, id, u"sectionId"_s), u"secMain"_s);
        // The stored name of the section, not the label picked in the dialog.
        EXPECT_EQ(text(u"students"_s, id, u"sectionName"_s), u"رئيسية"_s);
        expectRowsIn(id, u"secMain"_s, u"رئيسية"_s);
    }
    // The main section has no subject or teacher: the student's old ones do not stay.
    const QVariantMap s1 = stored(u"students"_s, u"s1"_s);
    for (const QString &key : {u"subject"_s, u"teacherId"_s, u"teacherName"_s}) {
        // The key has to be there and hold no text: the move writes an empty value and does not
        // just leave the field out.
        EXPECT_TRUE(s1.contains(key)) << key.toStdString();
        EXPECT_EQ(RecordText::of(s1, key), QString()) << key.toStdString();
    }
    EXPECT_EQ(numbers(u"secA"_s), (QMap<QString, int>{{u"أحمد"_s, 1}}));
    EXPECT_EQ(numbers(u"secMain"_s), (QMap<QString, int>{{u"بلال"_s, 1}, {u"تامر"_s, 2}, {u"سامر"_s, 3}}));
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 1; }));
}

TEST_F(SectionStudentsTest, AMoveThatFailsPartWaySaysSoAndMovingAgainCompletesIt)
{
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s, {{"studentNumber", 1}});
    seedPupil(u"s2"_s, u"سامر"_s, u"secA"_s, {{"studentNumber", 2}});
    seedRows(u"s1"_s);
    ManagerStudentsManagePage *page = open(2);
    // The attendance row's write, the one after the marks, is refused once.
    bool injected = false;
    // The signal for the marks comes after their write and before the attendance write, so a
    // refusal armed here hits the attendance row. The flag limits it to the first move; the second
    // one runs through.
    QObject::connect(page, &ManagerStudentsManagePage::studentRowsMoved, page,
                     [&injected](const QString &, const QString &collection) {
                         if (collection == u"marks"_s && !injected) {
                             injected = true;
                             StandIn::failNext(kStandInDocuments, 1, 503, "POST");
                         }
                     });

    const auto moveToB = [&] {
        pickFromMenu(page, u"s1"_s, u"manageStudentMove"_s);
        QDialog *one = dialog(u"moveStudentDialog"_s);
        ASSERT_TRUE(one);
        choose(one, u"الشعبة ب"_s);
        find<QPushButton>(one, u"moveConfirm"_s)->click();
    };
    moveToB();
    const QString failure = barText();
    EXPECT_TRUE(failure.startsWith(u"تعذر نقل الطالب: "_s)) << failure.toStdString();
    // The reason must follow the fixed opening words.
    EXPECT_GT(failure.size(), QString(u"تعذر نقل الطالب: "_s).size());
    EXPECT_TRUE(injected);
    // Shows the order of the writes: marks first, then attendance, and the student's own record
    // after its rows. A failure in between leaves the student in the old section, where the card
    // can start the move again.
    EXPECT_EQ(text(u"marks"_s, u"m_s1"_s, u"sectionId"_s), u"secB"_s);
    EXPECT_EQ(text(u"attendance"_s, u"a_s1"_s, u"sectionId"_s), u"secA"_s);
    // Still here, so the move can be made again.
    EXPECT_EQ(text(u"students"_s, u"s1"_s, u"sectionId"_s), u"secA"_s);
    EXPECT_EQ(cards(page).size(), 2);

    // Some rows are already in secB by now, and the second run must accept that and bring over the
    // rest.
    moveToB();
    // The failure message may still be on the bar, so this waits for the new text.
    EXPECT_TRUE(barSays(u"تم نقل الطالب بنجاح"_s));
    expectRowsIn(u"s1"_s, u"secB"_s, u"ب"_s);
    EXPECT_EQ(text(u"students"_s, u"s1"_s, u"sectionId"_s), u"secB"_s);
    EXPECT_EQ(numbers(u"secA"_s), (QMap<QString, int>{{u"سامر"_s, 1}}));
    EXPECT_EQ(numbers(u"secB"_s), (QMap<QString, int>{{u"بلال"_s, 1}}));
}

TEST_F(SectionStudentsTest, HidingAStudentKeepsItsRowsAndTuitionAndClosesEveryAccount)
{
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s,
              {{"sectionName", "أ"}, {"studentNumber", 1}, {"tuitionFee", 750000}, {"tuitionPaid", 250000}});
    seedPupil(u"s2"_s, u"سامر"_s, u"secA"_s, {{"studentNumber", 2}});
    seedRows(u"s1"_s);
    // Two accounts for one student, so that closing just the first one found would be noticed.
    for (const QString &account : {u"acc1"_s, u"acc2"_s})
        seedDocument(u"users"_s, account,
                     {{"studentId", "s1"}, {"role", "student"}, {"schoolId", "sch1"}, {"isActive", true}});
    ManagerStudentsManagePage *page = open(2);

    // Cancelling changes nothing.
    pickFromMenu(page, u"s1"_s, u"manageStudentDelete"_s);
    QDialog *ask = dialog(u"deleteStudentDialog"_s);
    ASSERT_TRUE(ask);
    EXPECT_EQ(find<QLabel>(ask, u"dialogTitle"_s)->text(), u"حذف الطالب"_s);
    EXPECT_EQ(find<QLabel>(ask, u"dialogText"_s)->text(),
              u"هل تريد إخفاء الطالب \"بلال\" من الإدارة؟\n\nسيبقى سجله المالي محفوظاً في الحسابات."_s);
    find<QPushButton>(ask, u"deleteStudentCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"deleteStudentDialog"_s); }));
    QCoreApplication::processEvents();
    // An invalid QVariant means that the field is absent: cancelling must not even write false.
    EXPECT_EQ(stored(u"students"_s, u"s1"_s).value(u"isDeleted"_s), QVariant());

    pickFromMenu(page, u"s1"_s, u"manageStudentDelete"_s);
    ask = dialog(u"deleteStudentDialog"_s);
    ASSERT_TRUE(ask);
    find<QPushButton>(ask, u"deleteStudentConfirm"_s)->click();
    EXPECT_EQ(barText(), u"تم إخفاء الطالب من الإدارة مع الاحتفاظ بسجله المالي"_s);

    // The student's document stays in the store and is marked. Its section id is emptied, which
    // takes it off the list, and the former section and grade are kept under the deletedPrevious
    // keys.
    const QVariantMap hidden = stored(u"students"_s, u"s1"_s);
    EXPECT_EQ(hidden.value(u"isDeleted"_s), true);
    EXPECT_EQ(hidden.value(u"isActive"_s), false);
    EXPECT_EQ(RecordText::of(hidden, u"deletedByRole"_s), u"manager"_s);
    EXPECT_EQ(RecordText::of(hidden, u"deletedPreviousSectionId"_s), u"secA"_s);
    EXPECT_EQ(RecordText::of(hidden, u"deletedPreviousSectionName"_s), u"أ"_s);
    EXPECT_EQ(RecordText::of(hidden, u"deletedPreviousGradeId"_s), u"g1"_s);
    EXPECT_EQ(RecordText::of(hidden, u"sectionId"_s), QString());
    EXPECT_EQ(hidden.value(u"tuitionFee"_s).toInt(), 750000);
    EXPECT_EQ(hidden.value(u"tuitionPaid"_s).toInt(), 250000);
    // Unlike a move, hiding leaves the rows in the section where they were recorded.
    expectRowsIn(u"s1"_s, u"secA"_s, u"أ"_s);
    for (const QString &account : {u"acc1"_s, u"acc2"_s}) {
        EXPECT_EQ(stored(u"users"_s, account).value(u"isActive"_s), false) << account.toStdString();
        EXPECT_EQ(stored(u"users"_s, account).value(u"studentSoftDeleted"_s), true);
    }
    // The remaining student moves up from 2 to 1, as after a move.
    EXPECT_EQ(numbers(u"secA"_s), (QMap<QString, int>{{u"سامر"_s, 1}}));
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 1; }));
}

TEST_F(SectionStudentsTest, HidingAStudentWhoseRecordIsGoneSaysSoAndWritesNothing)
{
    // Gives the page a card to load; the hidden id below is a different one.
    seedPupil(u"s1"_s, u"بلال"_s, u"secA"_s);
    seedDocument(u"users"_s, u"acc1"_s, {{"studentId", "ghost"}, {"role", "student"}, {"schoolId", "sch1"}, {"isActive", true}});
    ManagerStudentsManagePage *page = open(1);

    // Called directly, because a student without a record has no card or menu. The call waits for
    // the dialog's answer, so it is left running while the test goes on to press the button.
    QCoro::connect(page->_deleteStudent(u"ghost"_s, u"شبح"_s), page, [] {});
    QDialog *ask = dialog(u"deleteStudentDialog"_s);
    ASSERT_TRUE(ask);
    find<QPushButton>(ask, u"deleteStudentConfirm"_s)->click();
    EXPECT_EQ(barText(), u"تعذر حذف الطالب: سجل الطالب غير موجود"_s);
    // The account refers to the same missing student, so it would have been closed if accounts
    // were handled before the record was looked up.
    EXPECT_EQ(stored(u"users"_s, u"acc1"_s).value(u"isActive"_s), true);
    // No document may come into being under the missing id, as would happen if the hidden marks
    // were written without checking first.
    EXPECT_TRUE(stored(u"students"_s, u"ghost"_s).isEmpty());
}

} // namespace section_students_test
