#include "ui_fixture.h"

#include "school/add_section_page.h"
#include "school/edit_section_page.h"
#include "school/sections_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QDialog>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <QJsonArray>

namespace {


// A signed-in manager; grade "الأول" of school sch1 with a header row g1 and a subject row r1.
class SectionsPageTest : public UiTest
{
protected:
    // The account has to be seeded before the sign-in, which uses the same name and password.
    // Sections are left to the tests, since an empty grade is a case too.
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"manager1"_s, u"secret-1"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", kTestSchools}});
        signInAs(u"manager1"_s, u"secret-1"_s);
        StandIn::seedDocument(u"grades"_s, u"g1"_s,
                              {{"name", "الأول"}, {"subject", ""}, {"isGradeHeader", true}, {"schoolId", "sch1"},
                               {"schoolName", "مدرسة النور"}});
        StandIn::seedDocument(u"grades"_s, u"r1"_s,
                              {{"name", "الأول"}, {"subject", "رياضيات"}, {"isGradeHeader", false}, {"schoolId", "sch1"},
                               {"schoolName", "مدرسة النور"}, {"sortOrder", 1}});
    }

    void TearDown() override
    {
        // The navigator goes first, and the page with it, so that no page is left alive while the
        // base fixture is taken down.
        window.reset();
        UiTest::TearDown();
    }

    // Fills in only the keys the test left out, so a seed can move a section elsewhere: with
    // gradeId "g9" it keeps "g9" and still gets the default grade name and school.
    static void seedSection(const QString &id, QJsonObject data)
    {
        const QJsonObject defaults{{"gradeId", "g1"}, {"gradeName", "الأول"}, {"schoolId", "sch1"}};
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            if (!data.contains(it.key()))
                data.insert(it.key(), it.value());
        }
        StandIn::seedDocument(u"sections"_s, id, data);
    }

    // The page on a navigator of its own, once its first list is drawn.
    SectionsPage *open(const QString &gradeId, const QString &gradeName = u"الأول"_s)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 720);
        // A plain widget lies at the bottom, so the page is opened on top of another one and is
        // not the navigator's first.
        window->push(new QWidget);
        auto *page = new SectionsPage(gradeId, gradeName);
        // The counter is reset and connected before the push, so a list drawn during the push is
        // counted as well. It is a member because the lambda lives as long as the page, well after
        // open() has returned.
        shown = 0;
        QObject::connect(page, &SectionsPage::listShown, page, [this] { ++shown; });
        window->push(page);
        window->show();
        // EXPECT, since ASSERT needs a function returning void. After a timeout the failure is
        // recorded and the page is still returned.
        EXPECT_TRUE(waitUntil([&] { return shown > 0; }));
        return page;
    }

    // The search takes in nested widgets, so the name prefix picks out the section cards. Tests
    // read the order of this list as the order of the rows.
    static QList<DovraneWatermarkCard *> cards(const SectionsPage *page)
    {
        QList<DovraneWatermarkCard *> out;
        for (auto *card : page->findChildren<DovraneWatermarkCard *>()) {
            if (card->objectName().startsWith(u"section-"_s))
                out << card;
        }
        return out;
    }

    static QStringList titles(const SectionsPage *page)
    {
        QStringList out;
        for (auto *card : cards(page))
            out << card->findChild<QLabel *>(u"sectionTitle"_s)->text();
        return out;
    }

    // The row has to exist: value() gives a null card beyond the end, and the lookup goes straight
    // through it. Tests therefore wait for the expected number of cards before they ask for an
    // action.
    static QAction *action(const SectionsPage *page, int row, const QString &name)
    {
        return cards(page).value(row)->findChild<QAction *>(name);
    }

    static void tap(QWidget *card) { QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center()); }

    std::unique_ptr<NorvoNavigator> window;
    int shown = 0;
};

TEST_F(SectionsPageTest, GradeModeListsItsSectionsInOrderWithoutTheLegacyOnesAndOpensTheirStudents)
{
    // b and a share sortOrder 1, so the name decides between them and a comes first, although b
    // was seeded earlier.
    seedSection(u"b"_s, {{"name", "ب"}, {"sortOrder", 1}, {"teacherName", "أستاذ علي"}, {"schoolName", "مدرسة النور"}});
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 1}, {"subject", ""}});
    // c keeps its sortOrder as text and d has none. They are expected third and last.
    seedSection(u"c"_s, {{"name", "ج"}, {"sortOrder", "7"}});
    seedSection(u"d"_s, {{"name", "د"}});
    // This section and the blank one below carry sortOrder 0, so they would stand at the top if
    // the page did not leave them out. The third is kept out by its grade id alone, as its grade
    // name is the same.
    seedSection(u"legacy"_s, {{"name", "رئيسية"}, {"isNoSection", true}, {"sortOrder", 0}});
    seedSection(u"blank"_s, {{"name", "   "}, {"sortOrder", 0}});
    seedSection(u"elsewhere"_s, {{"name", "هـ"}, {"gradeId", "g9"}});

    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 4; }));
    EXPECT_FALSE(page->isSubjectMode());
    EXPECT_EQ(shownText(page, u"sectionsTitle"_s), u"شعب الأول"_s);
    EXPECT_TRUE(find<QPushButton>(page, u"sectionsAdd"_s)->isVisible());
    EXPECT_EQ(titles(page), (QStringList{u"الشعبة أ"_s, u"الشعبة ب"_s, u"الشعبة ج"_s, u"الشعبة د"_s}));
    EXPECT_EQ(shownText(page, u"sectionsSummaryCount"_s), u"عدد الشعب: 4"_s);
    EXPECT_EQ(shownText(page, u"sectionsSummarySchool"_s), u"مدرسة النور"_s);
    EXPECT_EQ(find<QLabel>(cards(page).at(1), u"sectionSubtitle"_s)->text(), u"المدرس: أستاذ علي\nالمدرسة: مدرسة النور"_s);
    // No schoolName of its own: the grade row's.
    EXPECT_EQ(find<QLabel>(cards(page).at(2), u"sectionSubtitle"_s)->text(), u"المدرسة: مدرسة النور"_s);

    // The first row cannot move up and the last cannot move down; the actions stay in the menu but
    // are disabled.
    EXPECT_FALSE(action(page, 0, u"sectionUp"_s)->isEnabled());
    EXPECT_TRUE(action(page, 0, u"sectionDown"_s)->isEnabled());
    EXPECT_TRUE(action(page, 3, u"sectionUp"_s)->isEnabled());
    EXPECT_FALSE(action(page, 3, u"sectionDown"_s)->isEnabled());

    // Row 1 is b. The students page has to receive its id, a title joined from grade and section
    // name, and the section's own data, from which the teacher is read.
    tap(cards(page).at(1));
    QWidget *students = window->top();
    ASSERT_EQ(students->objectName(), u"managerStudentsManagePage"_s);
    EXPECT_EQ(students->property("sectionId"), u"b"_s);
    EXPECT_EQ(students->property("title"), u"الأول / ب"_s);
    EXPECT_EQ(students->property("section").toMap().value(u"teacherName"_s), u"أستاذ علي"_s);
}

TEST_F(SectionsPageTest, AGradeWithoutSectionsSaysSo)
{
    // A section flagged isNoSection does not count, so a grade holding nothing else shows the
    // empty text and no card.
    seedSection(u"legacy"_s, {{"name", "رئيسية"}, {"isNoSection", true}});
    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"sectionsEmpty"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page, u"sectionsEmpty"_s), u"لا توجد شعب لهذا الصف. ارجع إلى حقل الطلاب وأضف شعبة أولاً."_s);
    EXPECT_TRUE(cards(page).isEmpty());
}

TEST_F(SectionsPageTest, MovingASectionUpFromItsMenuRedrawsTheNewOrder)
{
    // The orders are 0, 5 and missing, so c starts last. After the move the sections are numbered
    // by position: a 0, c 1, b 2, which also closes the gap left by the 5.
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 0}});
    seedSection(u"b"_s, {{"name", "ب"}, {"sortOrder", 5}});
    seedSection(u"c"_s, {{"name", "ج"}});
    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 3; }));

    action(page, 2, u"sectionUp"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return titles(page) == QStringList{u"الشعبة أ"_s, u"الشعبة ج"_s, u"الشعبة ب"_s}; }));
    // The list shows the new order once the moved section is written; the others follow.
    EXPECT_TRUE(waitUntil([&] { return stored(u"sections"_s, u"b"_s).value(u"sortOrder"_s).toInt() == 2; }));
    EXPECT_EQ(stored(u"sections"_s, u"c"_s).value(u"sortOrder"_s).toInt(), 1);
    EXPECT_EQ(stored(u"sections"_s, u"a"_s).value(u"sortOrder"_s).toInt(), 0);
}

TEST_F(SectionsPageTest, DeletingAsksWithTheStudentCountAndRemovesTheSectionWithItsStudents)
{
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 0}});
    seedSection(u"b"_s, {{"name", "ب"}, {"sortOrder", 1}});
    // Three students and a mark belong to a, one student to b. The dialog must count 3, and the
    // delete must leave b's student alone.
    for (int i = 0; i < 3; ++i)
        StandIn::seedDocument(u"students"_s, u"st%1"_s.arg(i), {{"fullName", u"طالب %1"_s.arg(i)}, {"sectionId", "a"}, {"schoolId", "sch1"}});
    StandIn::seedDocument(u"marks"_s, u"m1"_s, {{"sectionId", "a"}, {"schoolId", "sch1"}});
    StandIn::seedDocument(u"students"_s, u"other"_s, {{"fullName", "آخر"}, {"sectionId", "b"}, {"schoolId", "sch1"}});
    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 2; }));

    // Used for both rounds. The dialog may appear some time after the trigger, so the condition
    // stores the pointer it finds and the wait ends once that is not null.
    const auto askDelete = [&] {
        action(page, 0, u"sectionDelete"_s)->trigger();
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"sectionDeleteDialog"_s)) != nullptr; }));
        return dialog;
    };

    QDialog *dialog = askDelete();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف الشعبة"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(),
              u"هل تريد حذف شعبة \"أ\"؟\n\nسيتم حذف الطلاب والدرجات والحضور والسلوك المرتبط بهذه الشعبة.\n"
              "عدد الطلاب الذين سيتم حذفهم: 3"_s);
    QString finished;
    // One connection serves both rounds, which is why finished is cleared before the second. It is
    // made before the click so the signal cannot be missed.
    QObject::connect(page, &SectionsPage::actionFinished, page, [&](const QString &a) { finished = a; });
    dialog->findChild<QPushButton *>(u"sectionDeleteCancel"_s)->click();
    // Cancelling reports "delete" as finished too. Waiting for it means the handler has ended
    // before the test checks that nothing was removed.
    ASSERT_TRUE(waitUntil([&] { return finished == u"delete"_s; }));
    EXPECT_FALSE(stored(u"students"_s, u"st0"_s).isEmpty());
    EXPECT_FALSE(stored(u"sections"_s, u"a"_s).isEmpty());

    finished.clear();
    dialog = askDelete();
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton *>(u"sectionDeleteConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished == u"delete"_s; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم حذف الشعبة والبيانات المرتبطة بها"_s);
    // The redraw has a wait of its own, because actionFinished does not promise that the list has
    // been drawn again.
    ASSERT_TRUE(waitUntil([&] { return titles(page) == QStringList{u"الشعبة ب"_s}; }));
    EXPECT_TRUE(stored(u"sections"_s, u"a"_s).isEmpty());
    EXPECT_TRUE(stored(u"marks"_s, u"m1"_s).isEmpty());
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"students"_s, {{u"sectionId"_s, u"a"_s}})).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"other"_s).isEmpty());
}

TEST_F(SectionsPageTest, AFailedDeleteIsReportedAndTheSectionStays)
{
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 0}});
    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 1; }));
    QString finished;
    QObject::connect(page, &SectionsPage::actionFinished, page, [&](const QString &a) { finished = a; });
    action(page, 0, u"sectionDelete"_s)->trigger();
    QDialog *dialog = nullptr;
    // The dialog's text carries the student count, so what it had to load is done by now, and the
    // failing reads armed next fall to the delete itself.
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"sectionDeleteDialog"_s)) != nullptr; }));
    // The read of the section's students and the store's fallback read both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    dialog->findChild<QPushButton *>(u"sectionDeleteConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished == u"delete"_s; }));
    // Only the start is compared, as the rest of the bar is the text of the error.
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"حدث خطأ أثناء الحذف: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_FALSE(stored(u"sections"_s, u"a"_s).isEmpty());
}

TEST_F(SectionsPageTest, SubjectModeListsTheSchoolsRosterSectionsOfTheGradeAndReusesOneSubjectSection)
{
    // Roster sections of this grade name filed under the header row, a subject section, another grade.
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 3}});
    // Both are filed under g1 while the page is opened for r1, so they must be found by grade name
    // and school. Their orders 1 and 3 put b first.
    seedSection(u"b"_s, {{"name", "ب"}, {"sortOrder", 1}});
    // Same grade name and school as the roster sections, but its rosterSectionId marks it as a
    // subject section, so it gets no card. The next one falls out by its grade name.
    seedSection(u"sub"_s, {{"name", "ب"}, {"rosterSectionId", "x"}, {"subject", "علوم"}, {"gradeId", "r2"}});
    seedSection(u"two"_s, {{"name", "أ"}, {"gradeName", "الثاني"}, {"gradeId", "g2"}});

    SectionsPage *page = open(u"r1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 2; }));
    EXPECT_TRUE(page->isSubjectMode());
    EXPECT_EQ(shownText(page, u"sectionsTitle"_s), u"الأول - رياضيات"_s);
    EXPECT_FALSE(find<QPushButton>(page, u"sectionsAdd"_s)->isVisible());
    EXPECT_EQ(titles(page), (QStringList{u"الشعبة ب"_s, u"الشعبة أ"_s}));
    EXPECT_EQ(shownText(page, u"sectionsSummarySubject"_s), u"المادة: رياضيات"_s);
    EXPECT_FALSE(cards(page).at(0)->findChild<QAction *>(u"sectionDelete"_s));
    EXPECT_EQ(find<QLabel>(cards(page).at(0), u"sectionSubtitle"_s)->text(), u"المادة: رياضيات\nالمدرسة: مدرسة النور"_s);

    QStringList opened;
    // The first visit has to create the subject section of roster section b; the second must find
    // that one and not add another.
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        QString finished;
        auto connection = QObject::connect(page, &SectionsPage::actionFinished, page, [&](const QString &a) { finished = a; });
        // After the pop of the first visit the navigator may still be animating, and a click sent
        // then could miss the card.
        ASSERT_TRUE(waitUntil([&] { return window->top() == page && page->isVisible() && !window->isAnimating(); }));
        tap(cards(page).at(0));
        ASSERT_TRUE(waitUntil([&] { return finished == u"subject"_s; }));
        // The lambda refers to this round's finished, so the connection has to end before the
        // variable does.
        QObject::disconnect(connection);
        QWidget *students = window->top();
        ASSERT_EQ(students->objectName(), u"studentsPage"_s);
        EXPECT_EQ(students->property("rosterSectionId"), u"b"_s);
        EXPECT_EQ(students->property("title"), u"الأول / ب / رياضيات"_s);
        // Read before the pop, since the students page may be gone afterwards.
        opened << students->property("sectionId").toString();
        window->pop();
    }
    EXPECT_EQ(opened.at(0), opened.at(1));
    // The seeded subject section points to "x" and does not match, so the single hit is the one
    // made here. It is filed under subject row r1 and has sortOrder 1, as roster section b has.
    const QList<QVariantMap> made = wait(NorvoDocumentStore::where(u"sections"_s, {{u"rosterSectionId"_s, u"b"_s}}));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().value(u"gradeId"_s), u"r1"_s);
    EXPECT_EQ(made.first().value(u"subject"_s), u"رياضيات"_s);
    EXPECT_EQ(made.first().value(u"sortOrder"_s).toInt(), 1);
}

TEST_F(SectionsPageTest, AddingRefusesBlankAndDuplicateNamesThenAddsAndCloses)
{
    seedSection(u"b"_s, {{"name", "ب"}, {"sortOrder", 0}});
    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 1; }));
    find<QPushButton>(page, u"sectionsAdd"_s)->click();
    auto *form = qobject_cast<AddSectionPage *>(window->top());
    ASSERT_TRUE(form);
    EXPECT_FALSE(find<QPushButton>(form, u"addSectionSave"_s)->isEnabled()); // while the grade row is read
    ASSERT_TRUE(waitUntil([&] { return !form->isLoading(); }));
    EXPECT_EQ(shownText(form, u"addSectionInfo"_s), u"المدرسة: مدرسة النور"_s);

    auto *name = find<QLineEdit>(form, u"addSectionName"_s);
    auto *save = find<QPushButton>(form, u"addSectionSave"_s);
    int finished = 0;
    bool saved = false;
    // The signal comes for refused saves too, with false, so the count tells that an attempt is
    // over and the flag how it went.
    QObject::connect(form, &AddSectionPage::saveFinished, form, [&](bool ok) { ++finished; saved = ok; });

    struct Refusal { QString typed; QString message; };
    // The second name equals the stored one once its blanks are trimmed, so the comparison must
    // not use the text as typed.
    const Refusal refusals[] = {{u"   "_s, u"اكتب اسم الشعبة أولاً"_s}, {u"  ب "_s, u"هذه الشعبة موجودة سابقاً"_s}};
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.typed.toStdString());
        // Waiting for a count above the one before the click ties the checks to this attempt and
        // not to the previous refusal.
        const int before = finished;
        name->setText(r.typed);
        save->click();
        ASSERT_TRUE(waitUntil([&] { return finished > before; }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(NorvoSnackBar::currentText(form), r.message);
        EXPECT_EQ(name->text(), r.typed);
        EXPECT_TRUE(save->isEnabled());
    }
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"sections"_s, {{u"gradeId"_s, u"g1"_s}})).size(), 1);

    name->setText(u" أ "_s);
    save->click();
    // Checked straight after the click, with no wait between: the button has to be locked at once
    // so that a second click cannot save twice.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), u"جاري الحفظ..."_s);
    // A successful save closes the form, so form, name and save are not touched from here on;
    // saved is a local of the test and stays readable.
    ASSERT_TRUE(waitUntil([&] { return window->top() == page; }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تمت إضافة الشعبة بنجاح"_s);
    ASSERT_TRUE(waitUntil([&] { return titles(page) == QStringList{u"الشعبة ب"_s, u"الشعبة أ"_s}; }));
    const QList<QVariantMap> added = wait(NorvoDocumentStore::where(u"sections"_s, {{u"name"_s, u"أ"_s}}));
    ASSERT_EQ(added.size(), 1);
    // The new section goes behind b: b has 0, so it gets 1 and is listed second, although its name
    // would sort first.
    EXPECT_EQ(added.first().value(u"sortOrder"_s).toInt(), 1);
    EXPECT_EQ(added.first().value(u"schoolId"_s), u"sch1"_s);
    EXPECT_EQ(added.first().value(u"gradeName"_s), u"الأول"_s);
}

TEST_F(SectionsPageTest, EditingRenamesTheSectionAndItsStudentsThenCloses)
{
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 0}});
    // The student holds a copy of the section's name, which the rename has to update along with
    // the section.
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"fullName", "طالب"}, {"sectionId", "a"}, {"sectionName", "أ"}, {"schoolId", "sch1"}});
    SectionsPage *page = open(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 1; }));
    action(page, 0, u"sectionEdit"_s)->trigger();
    auto *form = qobject_cast<EditSectionPage *>(window->top());
    ASSERT_TRUE(form);
    auto *name = find<QLineEdit>(form, u"editSectionName"_s);
    auto *save = find<QPushButton>(form, u"editSectionSave"_s);
    EXPECT_EQ(name->text(), u"أ"_s);

    name->setText(u"  "_s);
    save->click();
    // No wait here: a blank name is refused within the click itself, and the form stays on top.
    EXPECT_EQ(NorvoSnackBar::currentText(form), u"اكتب اسم الشعبة أولاً"_s);
    EXPECT_EQ(window->top(), form);

    name->setText(u" أول "_s);
    save->click();
    EXPECT_EQ(save->text(), u"جاري الحفظ..."_s);
    ASSERT_TRUE(waitUntil([&] { return window->top() == page; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم تعديل الشعبة بنجاح"_s);
    ASSERT_TRUE(waitUntil([&] { return titles(page) == QStringList{u"الشعبة أول"_s}; }));
    // The name was typed with blanks around it; section and student both get the trimmed form.
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"sectionName"_s), u"أول"_s);
}

} // namespace
