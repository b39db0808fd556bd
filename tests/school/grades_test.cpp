/*
 * Drives the grade and subject screens as a user would and checks both what they show and what
 * they store. The grades collection holds two kinds of row: headers, which stand for a grade, and
 * subject rows, which repeat the grade's name. Tests seed such rows, open a page on a navigator
 * and work its fields, cards and dialogs by object name. Pages, dialogs and writes finish
 * asynchronously, so each step waits for its visible result, such as the top page or the snack bar
 * text, before the next one relies on it.
 */
#include "ui_fixture.h"

#include "school/add_grade_page.h"
#include "school/add_subject_page.h"
#include "school/edit_subject_page.h"
#include "school/grades_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/grade_creation_order.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QPointer>

#include <QJsonArray>

namespace {


// A header has an empty subject and the order 9999, the same values a grade saved through
// AddGradePage is expected to get.
QJsonObject header(const QString &name, const QString &schoolId = u"s1"_s)
{
    return {{u"name"_s, name}, {u"subject"_s, u""_s}, {u"sortOrder"_s, 9999}, {u"isGradeHeader"_s, true},
            {u"schoolId"_s, schoolId}, {u"schoolName"_s, u"النور"_s}};
}

// The order is a QJsonValue so that a test can store it as a number or as text, such as "2".
QJsonObject subjectRow(const QString &grade, const QString &subject, const QJsonValue &order, const QString &schoolId = u"s1"_s)
{
    return {{u"name"_s, grade}, {u"subject"_s, subject}, {u"sortOrder"_s, order}, {u"isGradeHeader"_s, false},
            {u"schoolId"_s, schoolId}, {u"schoolName"_s, u"النور"_s}};
}

class GradesTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        uid = seedAccount(u"grades_manager"_s, u"secret-pass-1"_s, {{u"role"_s, u"manager"_s}, {"schoolIds", kTestSchools}});
        signInAs(u"grades_manager"_s, u"secret-pass-1"_s);
    }

    void TearDown() override
    {
        // The ranking is not held by the fixture, so ranks set in one test would carry over into
        // the next unless cleared here.
        GradeCreationOrder::rankDocuments({});
        // The window goes before the base teardown, so no page is left open while the rest is
        // taken down.
        window.reset();
        UiTest::TearDown();
    }

    // Each call replaces the navigator from the call before, which lets a table of cases open a
    // fresh form for each case. Do not use a page from an earlier call afterwards.
    template <typename Page>
    Page *open(Page *page)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 800);
        window->push(new QWidget); // a page under it, so that it can close itself
        window->push(page);
        window->show();
        return page;
    }

    // The object names of the entries listed, in order.
    static QStringList listed(QWidget *page)
    {
        QStringList names;
        // The layout is read instead of the child list because the tests check the position of
        // entries on screen.
        QLayout *layout = page->findChild<QWidget *>(u"gradesList"_s)->layout();
        for (int i = 0; i < layout->count(); ++i) {
            // Spacers and nested layouts have no widget and are skipped, so the count of names can
            // be lower than the count of layout items.
            if (QWidget *w = layout->itemAt(i)->widget())
                names << w->objectName();
        }
        return names;
    }

    bool waitForTop(const QString &objectName)
    {
        // The name alone is not enough: the page may already be on top while its transition still
        // runs, and the next tap should meet a settled window.
        return waitUntil([&] { return window->top() && window->top()->objectName() == objectName && !window->isAnimating(); });
    }

    // Activates a card with a Return key press sent straight to it, so neither focus nor position
    // matters. It returns void because ASSERT_NE needs that, and a missing card ends only this
    // helper, not the calling test.
    static void tap(QWidget *root, const QString &name)
    {
        auto *card = root->findChild<DovraneWatermarkCard *>(name);
        ASSERT_NE(card, nullptr) << name.toStdString();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &press);
    }

    // Counts headers and subject rows alike.
    static int rowsOfSchool(const QString &schoolId)
    {
        return int(TaskWait::wait(NorvoDocumentStore::where(u"grades"_s, {{u"schoolId"_s, schoolId}})).size());
    }

    QString uid;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(GradesTest, GradesAreListedInCreationThenAcademicOrder)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"السادس العلمي"_s));
    StandIn::seedDocument(u"grades"_s, u"h2"_s, header(u"الأول المتوسط"_s));
    StandIn::seedDocument(u"grades"_s, u"h3"_s, header(u"الثاني الابتدائي"_s));
    StandIn::seedDocument(u"grades"_s, u"h4"_s, header(u"السادس الأدبي"_s));
    StandIn::seedDocument(u"grades"_s, u"h5"_s, header(u"روضة"_s));
    StandIn::seedDocument(u"grades"_s, u"h6"_s, header(u" الأول المتوسط "_s)); // the same grade
    StandIn::seedDocument(u"grades"_s, u"other"_s, header(u"الخامس العلمي"_s, u"s2"_s));
    // Created first, so it leads whatever its academic place.
    GradeCreationOrder::rankDocuments({{{u"_documentId"_s, u"h5"_s}, {u"createdAt"_s, u"2020-01-01T00:00:00.000Z"_s},
                                        {u"name"_s, u"روضة"_s}}});

    auto *page = open(new GradesPage(u"s1"_s, u"النور"_s, true));
    // Seven rows are seeded: one belongs to s2 and two are the same grade once trimmed, which
    // leaves five entries.
    ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 5; }));
    // The ranked grade comes first although it was seeded fifth. The unranked ones follow by stage
    // and year, primary before intermediate before preparatory, and within the sixth year the
    // literary branch comes before the scientific one.
    EXPECT_EQ(listed(page), (QStringList{u"grade-روضة"_s, u"grade-الثاني الابتدائي"_s, u"grade-الأول المتوسط"_s,
                                         u"grade-السادس الأدبي"_s, u"grade-السادس العلمي"_s}));
    EXPECT_EQ(shownText(page, u"gradesTitle"_s), u"صفوف النور"_s);
}

TEST_F(GradesTest, NewGradeNamesAreCheckedBeforeAnythingIsWritten)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"الأول"_s));
    StandIn::seedDocument(u"grades"_s, u"x1"_s, subjectRow(u"الثاني"_s, u"رياضيات"_s, 1));
    // The cases share one store and run in order, so rowsAfter builds up. School s1 starts with
    // two rows, stays at two through the three refusals and reaches three with the last case,
    // while s2 goes from none to one.
    struct Case { QString typed; QString schoolId; QString bar; int rowsAfter; };
    const Case cases[] = {
        {u"   "_s, u"s1"_s, u"اكتب اسم الصف أولاً"_s, 2},
        {u"  الأول  "_s, u"s1"_s, u"هذا الصف موجود سابقاً"_s, 2},
        {u"الثاني"_s, u"s1"_s, u"هذا الصف موجود سابقاً"_s, 2},   // named by a subject row
        {u"الأول"_s, u"s2"_s, u"تمت إضافة الصف بنجاح"_s, 1},      // another school's grade
        {u" الثالث "_s, u"s1"_s, u"تمت إضافة الصف بنجاح"_s, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " in " + c.schoolId.toStdString());
        // The page is given the school of the case, since a name is a duplicate only within its
        // own school.
        auto *page = open(new AddGradePage(c.schoolId, u"النور"_s, QString()));
        ASSERT_TRUE(waitForTop(u"addGradePage"_s));
        find<QLineEdit>(page, u"addGradeName"_s)->setText(c.typed);
        find<QPushButton>(page, u"addGradeSave"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == c.bar; }));
        EXPECT_EQ(rowsOfSchool(c.schoolId), c.rowsAfter);
    }
    // The name was typed with spaces around it, so finding it by the bare text shows that it is
    // trimmed before being stored.
    const QList<QVariantMap> added = wait(NorvoDocumentStore::where(u"grades"_s, {{u"name"_s, u"الثالث"_s}}));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().value(u"isGradeHeader"_s), true);
    EXPECT_EQ(added.first().value(u"sortOrder"_s), 9999);
    EXPECT_EQ(added.first().value(u"subject"_s), QString());
}

TEST_F(GradesTest, AddingASubjectRefusesOneTheGradeHasAndStoresTheTypedOrder)
{
    StandIn::seedDocument(u"grades"_s, u"x1"_s, subjectRow(u"الأول"_s, u"رياضيات"_s, 1));
    StandIn::seedDocument(u"grades"_s, u"x2"_s, subjectRow(u"الثاني"_s, u"علوم"_s, 1));
    // An invalid storedOrder marks the case that must be refused; for it only the number of rows
    // is checked.
    struct Case { QString subject; QString order; QString bar; QVariant storedOrder; };
    // The order field accepts Arabic-Indic and Persian digits, so "٣" is stored as 3 and "۱۲" as
    // 12, and " -2 " keeps its sign. Text that is no number does not block saving but is stored as
    // 9999. The subject "علوم" already exists in the second grade, which must not stop it being
    // added to the first.
    const Case cases[] = {
        {u" رياضيات "_s, u"2"_s, u"هذه المادة موجودة داخل الصف سابقاً"_s, {}},
        {u"علوم"_s, u"٣"_s, u"تمت إضافة المادة إلى الصف بنجاح"_s, 3},
        {u"تاريخ"_s, u" -2 "_s, u"تمت إضافة المادة إلى الصف بنجاح"_s, -2},
        {u"جغرافية"_s, u"۱۲"_s, u"تمت إضافة المادة إلى الصف بنجاح"_s, 12},
        {u"فيزياء"_s, u"ثالث"_s, u"تمت إضافة المادة إلى الصف بنجاح"_s, 9999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        auto *page = open(new AddSubjectPage(u"s1"_s, u"النور"_s, u"الأول"_s, QString(), true));
        ASSERT_TRUE(waitForTop(u"addSubjectPage"_s));
        find<QLineEdit>(page, u"addSubjectName"_s)->setText(c.subject);
        find<QLineEdit>(page, u"addSubjectOrder"_s)->setText(c.order);
        find<QPushButton>(page, u"addSubjectSave"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == c.bar; }));
        // One match is right for both outcomes: after a refusal it is the seeded row, which shows
        // that no second copy was written, and after a success it is the new row.
        const QList<QVariantMap> rows = wait(NorvoDocumentStore::where(
            u"grades"_s, {{u"name"_s, u"الأول"_s}, {u"subject"_s, c.subject.trimmed()}}));
        ASSERT_EQ(rows.size(), 1);
        if (c.storedOrder.isValid()) {
            EXPECT_EQ(rows.first().value(u"sortOrder"_s).toInt(), c.storedOrder.toInt());
            EXPECT_EQ(rows.first().value(u"teacherId"_s), QString());
            EXPECT_EQ(rows.first().value(u"isGradeHeader"_s), false);
        }
    }
}

TEST_F(GradesTest, RenamingASubjectChangesOnlyTheSectionsOfThatSubjectRow)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"الأول"_s));
    StandIn::seedDocument(u"grades"_s, u"x1"_s, subjectRow(u"الأول"_s, u"رياضيات"_s, 1));
    StandIn::seedDocument(u"grades"_s, u"x2"_s, subjectRow(u"الثاني"_s, u"رياضيات"_s, 1));
    // Section a hangs on the edited row. Section b has the same subject text but belongs to
    // another grade's row, and c hangs on the header. Only a may change, so sections have to be
    // found by gradeId and not by subject.
    StandIn::seedDocument(u"sections"_s, u"a"_s, {{u"name"_s, u"أ"_s}, {u"gradeId"_s, u"x1"_s}, {u"subject"_s, u"رياضيات"_s}, {u"schoolId"_s, u"s1"_s}});
    StandIn::seedDocument(u"sections"_s, u"b"_s, {{u"name"_s, u"أ"_s}, {u"gradeId"_s, u"x2"_s}, {u"subject"_s, u"رياضيات"_s}, {u"schoolId"_s, u"s1"_s}});
    StandIn::seedDocument(u"sections"_s, u"c"_s, {{u"name"_s, u"أ"_s}, {u"gradeId"_s, u"h1"_s}, {u"subject"_s, u""_s}, {u"schoolId"_s, u"s1"_s}});

    auto *page = open(new EditSubjectPage(u"x1"_s, u"الأول"_s, u"رياضيات"_s, 1));
    EXPECT_EQ(find<QLineEdit>(page, u"editSubjectOrder"_s)->text(), u"1"_s);
    // Typed with spaces around it; the row and its section must both receive the trimmed text.
    find<QLineEdit>(page, u"editSubjectName"_s)->setText(u" الرياضيات "_s);
    find<QLineEdit>(page, u"editSubjectOrder"_s)->setText(u"4"_s);
    find<QPushButton>(page, u"editSubjectSave"_s)->click();
    // The success text is the signal that saving is over. The checks below read the row and the
    // sections without waiting again, so it must not appear before the sections are updated.
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == u"تم تعديل المادة بنجاح"_s; }));

    const QVariantMap row = stored(u"grades"_s, u"x1"_s);
    EXPECT_EQ(row.value(u"subject"_s), u"الرياضيات"_s);
    EXPECT_EQ(row.value(u"sortOrder"_s), 4);
    // The form sends a new subject and order; the grade's name and the header flag have to stay as
    // they were.
    EXPECT_EQ(row.value(u"name"_s), u"الأول"_s);
    EXPECT_EQ(row.value(u"isGradeHeader"_s), false);
    EXPECT_EQ(stored(u"sections"_s, u"a"_s).value(u"subject"_s), u"الرياضيات"_s);
    EXPECT_EQ(stored(u"sections"_s, u"b"_s).value(u"subject"_s), u"رياضيات"_s);
    EXPECT_EQ(stored(u"sections"_s, u"c"_s).value(u"subject"_s), u""_s);
    EXPECT_EQ(stored(u"grades"_s, u"x2"_s).value(u"subject"_s), u"رياضيات"_s);
}

TEST_F(GradesTest, DeletingASubjectRowRemovesWhatItsSectionsHoldAndKeepsTheRest)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"الأول"_s));
    StandIn::seedDocument(u"grades"_s, u"x1"_s, subjectRow(u"الأول"_s, u"رياضيات"_s, u"2"_s));
    StandIn::seedDocument(u"grades"_s, u"x2"_s, subjectRow(u"الأول"_s, u"علوم"_s, 9999));
    StandIn::seedDocument(u"grades"_s, u"x3"_s, subjectRow(u"الأول"_s, u"عربي"_s, 1));
    // Deletion runs from the subject row to its sections and from there to the documents that name
    // those sections. Here x1 owns sec1 and x2 owns sec2, so everything under sec2 must remain.
    StandIn::seedDocument(u"sections"_s, u"sec1"_s, {{u"name"_s, u"أ"_s}, {u"gradeId"_s, u"x1"_s}, {u"schoolId"_s, u"s1"_s}});
    StandIn::seedDocument(u"sections"_s, u"sec2"_s, {{u"name"_s, u"أ"_s}, {u"gradeId"_s, u"x2"_s}, {u"schoolId"_s, u"s1"_s}});
    // Each collection gets one document on either side, so a collection left out of the cascade,
    // or emptied too widely, shows up by name.
    for (const QString &collection : {u"students"_s, u"marks"_s, u"attendance"_s, u"behavior_notes"_s}) {
        StandIn::seedDocument(collection, u"in1"_s, {{u"sectionId"_s, u"sec1"_s}, {u"schoolId"_s, u"s1"_s}});
        StandIn::seedDocument(collection, u"in2"_s, {{u"sectionId"_s, u"sec2"_s}, {u"schoolId"_s, u"s1"_s}});
    }

    auto *page = open(new GradesPage(u"s1"_s, u"النور"_s, true));
    ASSERT_TRUE(waitUntil([&] { return listed(page).contains(u"grade-الأول"_s); }));
    tap(page, u"grade-الأول"_s);
    ASSERT_TRUE(waitForTop(u"gradeContentsPage"_s));
    // Three subject rows carry this grade's name too, but the opened page must hold the id of the
    // header.
    EXPECT_EQ(window->top()->property("gradeId"), u"h1"_s);
    tap(window->top(), u"gradeFolderSubjects"_s);
    ASSERT_TRUE(waitForTop(u"gradeSubjectsPage"_s));
    QWidget *subjects = window->top();
    // By order: 1, 2 (stored as text), then 9999 shown as its place.
    EXPECT_EQ(shownText(subjects, u"subjectOrder-x3"_s), u"1"_s);
    EXPECT_EQ(shownText(subjects, u"subjectOrder-x1"_s), u"2"_s);
    EXPECT_EQ(shownText(subjects, u"subjectOrder-x2"_s), u"3"_s);

    // Cancelling removes nothing.
    subjects->findChild<QAction *>(u"deleteSubject-x1"_s)->trigger();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"deleteSubjectDialog"_s) != nullptr; }));
    find<QPushButton>(NorvoDialogs::findOpen(u"deleteSubjectDialog"_s), u"deleteSubjectCancel"_s)->click();
    // Wait until the first dialog is gone. Otherwise the search after the second trigger could
    // find the one still closing and press a button in it.
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"deleteSubjectDialog"_s) == nullptr; }));
    EXPECT_FALSE(stored(u"grades"_s, u"x1"_s).isEmpty());

    subjects->findChild<QAction *>(u"deleteSubject-x1"_s)->trigger();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"deleteSubjectDialog"_s) != nullptr; }));
    find<QPushButton>(NorvoDialogs::findOpen(u"deleteSubjectDialog"_s), u"deleteSubjectConfirm"_s)->click();
    // The text is looked up on the subjects page itself, which stays open after the deletion.
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(subjects) == u"تم حذف المادة والبيانات المرتبطة بها"_s; }));

    EXPECT_TRUE(stored(u"grades"_s, u"x1"_s).isEmpty());
    EXPECT_TRUE(stored(u"sections"_s, u"sec1"_s).isEmpty());
    for (const QString &collection : {u"students"_s, u"marks"_s, u"attendance"_s, u"behavior_notes"_s}) {
        EXPECT_TRUE(stored(collection, u"in1"_s).isEmpty()) << collection.toStdString();
        EXPECT_FALSE(stored(collection, u"in2"_s).isEmpty()) << collection.toStdString();
    }
    EXPECT_FALSE(stored(u"sections"_s, u"sec2"_s).isEmpty());
    // The header and the grade's other subjects outlive the deleted subject.
    EXPECT_FALSE(stored(u"grades"_s, u"h1"_s).isEmpty());
    EXPECT_FALSE(stored(u"grades"_s, u"x2"_s).isEmpty());
}

TEST_F(GradesTest, ASubjectSavedFromTheSubjectsScreenShowsThereAndWhenTheGradeIsOpenedAgain)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"الأول المتوسط"_s));
    auto *page = open(new GradesPage(u"s1"_s, u"النور"_s, true));
    ASSERT_TRUE(waitUntil([&] { return listed(page).contains(u"grade-الأول المتوسط"_s); }));
    tap(page, u"grade-الأول المتوسط"_s);
    ASSERT_TRUE(waitForTop(u"gradeContentsPage"_s));
    QWidget *contents = window->top();
    tap(contents, u"gradeFolderSubjects"_s);
    ASSERT_TRUE(waitForTop(u"gradeSubjectsPage"_s));
    // A QPointer becomes null if the page is destroyed, which matters because this page is popped
    // further down and the variable then set to its successor.
    QPointer<QWidget> subjects = window->top();
    EXPECT_NE(find(subjects, u"gradeSubjectsEmpty"_s), nullptr);

    find<QPushButton>(subjects, u"gradeSubjectsAdd"_s)->click();
    ASSERT_TRUE(waitForTop(u"addSubjectPage"_s));
    find<QLineEdit>(window->top(), u"addSubjectName"_s)->setText(u"الرياضيات"_s);
    find<QLineEdit>(window->top(), u"addSubjectOrder"_s)->setText(u"1"_s);
    find<QPushButton>(window->top(), u"addSubjectSave"_s)->click();
    ASSERT_TRUE(waitForTop(u"gradeSubjectsPage"_s));
    // Saving must return to the same page object. Without this check a rebuilt page could pass for
    // one that refreshed itself while open.
    ASSERT_EQ(window->top(), subjects.data());
    // Collects the names a user would see. Asking for visibility relative to root skips labels
    // hidden inside the page, yet does not depend on whether the page itself is showing.
    const auto shownSubjects = [](QWidget *root) {
        QStringList names;
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->objectName().startsWith(u"subjectName-"_s) && label->isVisibleTo(root))
                names << label->text();
        }
        return names;
    };
    // The open subjects screen shows the saved subject, and no longer the empty text.
    ASSERT_TRUE(waitUntil([&] { return shownSubjects(subjects) == QStringList{u"الرياضيات"_s}; }));
    EXPECT_TRUE(waitUntil([&] { return find(subjects, u"gradeSubjectsEmpty"_s) == nullptr; }));
    const QList<QVariantMap> saved = wait(NorvoDocumentStore::where(u"grades"_s, {{u"subject"_s, u"الرياضيات"_s}}));
    ASSERT_EQ(saved.size(), 1);
    // The id is assigned on saving, so the object names of this subject's label and delete action
    // can be built only after reading the row back.
    const QString savedId = saved.first().value(u"_documentId"_s).toString();
    EXPECT_EQ(shownText(subjects, u"subjectOrder-"_s + savedId), u"1"_s);

    // Reopened from the grade's folders, and with the grade opened again from the grades screen.
    ASSERT_TRUE(window->popPage(subjects));
    ASSERT_TRUE(waitForTop(u"gradeContentsPage"_s));
    tap(contents, u"gradeFolderSubjects"_s);
    ASSERT_TRUE(waitForTop(u"gradeSubjectsPage"_s));
    // There is no wait for data here, so the grade's contents page must already know the new
    // subject when it opens the subjects page again.
    EXPECT_EQ(shownSubjects(window->top()), QStringList{u"الرياضيات"_s});
    ASSERT_TRUE(window->popPage(window->top()));
    ASSERT_TRUE(waitForTop(u"gradeContentsPage"_s));
    // With the contents page gone too, the next tap has to hand the subject on from the grades
    // page, not from the contents page used before.
    ASSERT_TRUE(window->popPage(contents));
    ASSERT_TRUE(waitForTop(u"gradesPage"_s));
    tap(page, u"grade-الأول المتوسط"_s);
    ASSERT_TRUE(waitForTop(u"gradeContentsPage"_s));
    tap(window->top(), u"gradeFolderSubjects"_s);
    ASSERT_TRUE(waitForTop(u"gradeSubjectsPage"_s));
    // The earlier subjects page was popped, so the pointer must move to the new one before the
    // deletion below.
    subjects = window->top();
    EXPECT_EQ(shownSubjects(subjects), QStringList{u"الرياضيات"_s});

    // A subject deleted from the open screen leaves it at once.
    subjects->findChild<QAction *>(u"deleteSubject-"_s + savedId)->trigger();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"deleteSubjectDialog"_s) != nullptr; }));
    find<QPushButton>(NorvoDialogs::findOpen(u"deleteSubjectDialog"_s), u"deleteSubjectConfirm"_s)->click();
    // The empty text has to come back by itself, without leaving and reopening the page.
    ASSERT_TRUE(waitUntil([&] { return find(subjects, u"gradeSubjectsEmpty"_s) != nullptr; }));
    EXPECT_TRUE(shownSubjects(subjects).isEmpty());
}

TEST_F(GradesTest, TeacherModeShowsOnlyTheGradesOfTheTeachersAssignmentsInThisSchool)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"الأول"_s));
    // The subject is stored with spaces around it so that the trimmed name handed to the card can
    // be checked below.
    StandIn::seedDocument(u"grades"_s, u"x1"_s, subjectRow(u"الأول"_s, u" رياضيات "_s, 1));
    StandIn::seedDocument(u"grades"_s, u"h2"_s, header(u"الثاني"_s));
    StandIn::seedDocument(u"grades"_s, u"x2"_s, subjectRow(u"الثاني"_s, u"علوم"_s, 1));
    // Only the first entry counts. The second names a grade row that does exist in s1, but the
    // assignment is for s9, and the third names no grade at all.
    const QJsonArray assignments{
        QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"x1"_s}, {u"sectionId"_s, u"a"_s}},
        QJsonObject{{u"schoolId"_s, u"s9"_s}, {u"gradeId"_s, u"x2"_s}},     // another school
        QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u""_s}},
    };
    seedAccount(u"grades_teacher"_s, u"secret-pass-1"_s, {{u"role"_s, u"teacher"_s}, {u"assignments"_s, assignments}});
    // From here on the teacher is the signed-in account in place of the manager from SetUp, and
    // the page takes its assignments from that account.
    signInAs(u"grades_teacher"_s, u"secret-pass-1"_s);

    auto *page = open(new GradesPage(u"s1"_s, u"النور"_s, false));
    // Both conditions are needed: the list is also empty before loading ends, and the checks below
    // read it at once.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !listed(page).isEmpty(); }));
    EXPECT_EQ(listed(page), QStringList{u"teacherGrade-الأول"_s});
    auto *card = page->findChild<QWidget *>(u"teacherGrade-الأول"_s);
    // The card carries the assignments it will open with, each given the subject name found
    // through its gradeId. Row x1 turns into one entry with "رياضيات", which is also the 1 in the
    // subtitle.
    const auto handed = card->property("assignments").value<QList<QVariantMap>>();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first().value(u"_subjectName"_s), u"رياضيات"_s);
    EXPECT_EQ(shownText(page, u"teacherGrade-الأول-subtitle"_s), u"1 مادة - اضغط للفتح"_s);
    // Adding grades is not offered in teacher mode.
    EXPECT_EQ(find(page, u"gradesAddGrade"_s), nullptr);
}

TEST_F(GradesTest, TeacherWithoutAssignmentsSeesTheEmptyText)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s, header(u"الأول"_s));
    // This account has no assignments field at all, which must read as an empty list. The school
    // does have a grade, so the message comes from the missing assignments and not from an empty
    // school.
    seedAccount(u"grades_nobody"_s, u"secret-pass-1"_s, {{u"role"_s, u"teacher"_s}});
    signInAs(u"grades_nobody"_s, u"secret-pass-1"_s);
    auto *page = open(new GradesPage(u"s1"_s, u"النور"_s, false));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"gradesMessage"_s) == u"لا توجد صفوف مرتبطة بك حالياً."_s; }));
}

} // namespace
