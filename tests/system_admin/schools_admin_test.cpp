// The administrator's schools screen and the students' statistics against the stand-in, signed in
// as the system administrator: a school's deletion across a page of records, what it leaves alone,
// a failure part way and the run that finishes it; the school dialog's values, its dead save
// without a name and a failed write; the counts of the statistics.
#include "ui_fixture.h"
#include "widget_input.h"
#include "local_backend/backend_probe.h"

#include "system_admin/schools_admin_page.h"
#include "system_admin/students_stats_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

const QString kSchoolsAdminPassword = u"schools-admin-pass"_s;

// Shared ground for the list, deletion and statistics tests: each one starts signed in as a
// superAdmin account with a shown navigator window, and pushes the page it checks onto that
// window. The static helpers work on the widgets by object name or on the stored documents
// directly, so a test can compare what the screen shows with what was really written.
class SchoolsAdminTest : public UiTest
{
protected:
    // The order matters: the base fixture comes first, the account has to exist before it can sign
    // in, and the sign-in comes before any page is built, because pages load their data as that
    // user.
    void SetUp() override
    {
        UiTest::SetUp();
        adminId = seedAccount(u"schools.admin"_s, kSchoolsAdminPassword,
                              {{"role", "superAdmin"}, {"fullName", "مدير النظام"}});
        signInAs(u"schools.admin"_s, kSchoolsAdminPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // An empty widget lies at the bottom of the navigator, so the page under test is pushed
        // over another page and not onto an empty window.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes before the base fixture is taken down, so the navigator does not outlive
        // the set-up it was built on.
        window.reset();
        UiTest::TearDown();
    }

    // Pushes a new page and waits for the navigator's animation to end, so that taps and
    // screenshots meet a page at rest. It does not wait for the page's data; each test waits for
    // the card or message it needs. A test that must watch a signal from the very start of loading
    // builds and pushes its page itself.
    template <typename Page>
    Page *open()
    {
        auto *page = new Page;
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The predicate assigns the dialog as it polls, so the last look is also the result. When the
    // wait runs out, the failure is recorded but the helper still returns, with null, so callers
    // have to check the pointer before using it.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // A card's object name is the fixed prefix plus the school's document id, so "sch1" is looked
    // up as "schoolCard_sch1". Null means no such card is shown, which the deletion tests use as
    // their sign that a school has left the list.
    static QWidget *card(QWidget *page, const QString &id) { return findShown<QWidget>(page, u"schoolCard_"_s + id); }

    // Runs the card's menu entry ("schoolEdit" or "schoolDelete").
    static void runMenuEntry(QWidget *page, const QString &id, const QString &entry)
    {
        // The action is triggered directly, without opening the menu. A failed ASSERT here leaves
        // only this helper and not the calling test, which then goes on to wait for a dialog that
        // does not come.
        QWidget *c = card(page, id);
        ASSERT_NE(c, nullptr) << id.toStdString();
        auto *action = c->findChild<QAction *>(entry);
        ASSERT_NE(action, nullptr);
        action->trigger();
    }

    // Deletes the school through its card and the confirmation; the outcome.
    bool deleteThroughTheScreen(_SchoolsAdminPage *page, const QString &id)
    {
        // The spy is attached before anything is started, so the signal cannot be missed. The name
        // is read from the card now as well, because the confirmation has to quote exactly what
        // the card shows.
        QSignalSpy finished(page, &_SchoolsAdminPage::deletionFinished);
        const QString name = card(page, id)->findChild<QLabel *>(u"schoolCardName"_s)->text();
        runMenuEntry(page, id, u"schoolDelete"_s);
        QDialog *confirm = waitForDialog(u"schoolDeleteDialog"_s);
        if (!confirm)
            return false;
        EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogText"_s)->text(),
                  u"هل تريد حذف مدرسة \""_s + name + u"\" وجميع بياناتها المرتبطة نهائياً؟"_s);
        tap(confirm->findChild<QPushButton *>(u"schoolDeleteConfirm"_s));
        // The whole run, with its records, accounts and the school itself, happens inside this one
        // wait, so it is given a far larger limit than the default.
        EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }, 240000));
        // If the signal never came the spy is empty, and the check in front keeps first() from
        // being called on an empty list; such a run counts as not deleted.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    // The object is taken by value, so the caller's copy is untouched. The insert replaces any
    // createdAt passed in: every school seeded here has the same fixed creation time, which the
    // editing test later expects to find unchanged. Tests about the order of the list seed their
    // documents directly instead.
    static void seedSchool(const QString &id, QJsonObject school)
    {
        school.insert(u"createdAt"_s, u"2026-01-01T08:00:00.000Z"_s);
        StandIn::seedDocument(u"schools"_s, id, school);
    }

    // Many documents at once, straight into the table.
    static void seedMany(const QString &collection, const QString &prefix, int count, const QString &schoolId)
    {
        // One statement writes all rows, numbered from 1: prefix "st" with a count of 3 gives
        // students/st1, students/st2 and students/st3. The path column has to stay the collection
        // and the document id joined by a slash, in step with the two columns beside it. The
        // arguments go into the SQL text as they are, so they must be plain words without quotes.
        const QByteArray result = BackendProbe::sql(
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT '" + collection.toUtf8() + "/" + prefix.toUtf8() + "' || i, '" + collection.toUtf8() + "', '"
            + prefix.toUtf8() + "' || i, jsonb_build_object('schoolId', '" + schoolId.toUtf8()
            + "', 'name', 'record ' || i) FROM generate_series(1, " + QByteArray::number(count) + ") i");
        ASSERT_FALSE(result.startsWith("<error")) << result.toStdString();
    }

    // The condition is raw SQL added to the collection filter; the default "true" counts the whole
    // collection. With data ->> 'schoolId', a document without that field yields NULL and is not
    // counted.
    static qint64 countOf(const QString &collection, const QByteArray &condition = "true")
    {
        return BackendProbe::count("public.norvo_documents WHERE collection_path = '" + collection.toUtf8() + "' AND "
                                   + condition);
    }

    QString adminId;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(SchoolsAdminTest, ListsTheSchoolsNewestFirstAndSaysWhenThereAreNone)
{
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"schoolsAdminEmpty"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"schoolsAdminEmptyTitle"_s), u"لا توجد مدارس"_s);

    // The page is already open and showing its empty state, so these two cards can only appear if
    // the list follows later changes. Each school lacks one field: "old" has no location and "new"
    // has no name.
    StandIn::seedDocument(u"schools"_s, u"old"_s, {{"name", "القديمة"}, {"createdAt", "2025-01-01T00:00:00.000Z"}});
    StandIn::seedDocument(u"schools"_s, u"new"_s,
                          {{"location", "البصرة"}, {"createdAt", "2026-05-01T00:00:00.000Z"}});
    ASSERT_TRUE(waitUntil([&] { return card(page, u"old"_s) && card(page, u"new"_s); }));
    // The position within the layout that holds the cards; a smaller index stands earlier. "new"
    // from May 2026 must therefore come before "old" from January 2025, although it was stored
    // second.
    const auto place = [&](const QString &id) { return card(page, id)->parentWidget()->layout()->indexOf(card(page, id)); };
    EXPECT_LT(place(u"new"_s), place(u"old"_s));
    EXPECT_EQ(card(page, u"new"_s)->findChild<QLabel *>(u"schoolCardName"_s)->text(), u"مدرسة بدون اسم"_s);
    EXPECT_EQ(card(page, u"new"_s)->findChild<QLabel *>(u"schoolCardLocation"_s)->text(), u"البصرة"_s);
    // Without a location the card has no location label at all, not an empty one.
    EXPECT_EQ(card(page, u"old"_s)->findChild<QLabel *>(u"schoolCardLocation"_s), nullptr);
    EXPECT_TRUE(waitUntil([&] { return card(page, u"old"_s)->isVisible(); }));
    saveScreenshot(window.get(), u"schools_admin_list"_s);
}

TEST_F(SchoolsAdminTest, AFailedListSaysWhyInItsPlace)
{
    // The failures are set up before the page opens, since its loading begins with the opening.
    // Only GET requests are affected.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"schoolsAdminMessage"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(page, u"schoolsAdminMessage"_s).startsWith(u"تعذر تحميل المدارس: "_s))
        << shownText(page, u"schoolsAdminMessage"_s).toStdString();
    EXPECT_TRUE(find<QWidget>(page, u"schoolsAdminLoading"_s)->isHidden());
}

TEST_F(SchoolsAdminTest, DeletionCrossesAPageAndLeavesOtherSchoolsOutsideRecordsAndListOnlyLinksAlone)
{
    seedSchool(u"sch1"_s, {{"name", "مدرسة الحذف"}});
    seedSchool(u"sch2"_s, {{"name", "مدرسة باقية"}});
    // One record more than a page of students; every other collection of the school one record.
    seedMany(u"students"_s, u"st"_s, _SchoolsAdminPage::deletionPageSize + 1, u"sch1"_s);
    // Three records for each collection the page deletes from: one of the doomed school, one of
    // the other school, and one that names "sch1" under a different key. Only the first may go,
    // which shows that the match is on schoolId alone.
    for (const QString &collection : _SchoolsAdminPage::schoolCollections()) {
        StandIn::seedDocument(collection, collection + u"_sch1"_s, {{"schoolId", "sch1"}});
        StandIn::seedDocument(collection, collection + u"_sch2"_s, {{"schoolId", "sch2"}});
        StandIn::seedDocument(collection, collection + u"_none"_s, {{"school", "sch1"}});
    }
    // These two collections also hold records of the school but are expected to keep them; the
    // counts further down must still be 1.
    StandIn::seedDocument(u"exam_schedules"_s, u"es1"_s, {{"schoolId", "sch1"}});
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"rf1"_s, {{"schoolId", "sch1"}});
    // Three kinds of account: m1 is linked by the single fields and by the lists, t1 by the lists
    // alone, and u2 belongs to the other school.
    seedUser(u"m1"_s, {{"role", "manager"}, {"schoolId", "sch1"}, {"schoolName", "مدرسة الحذف"},
                       {"schoolIds", QJsonArray{"sch1", "sch2"}}, {"schoolNames", QJsonArray{"مدرسة الحذف", "مدرسة باقية"}}});
    const QJsonObject listOnly{{"role", "teacher"}, {"schoolIds", QJsonArray{"sch1"}}, {"schoolNames", QJsonArray{"مدرسة الحذف"}}};
    seedUser(u"t1"_s, listOnly);
    seedUser(u"u2"_s, {{"role", "teacher"}, {"schoolId", "sch2"}, {"schoolName", "مدرسة باقية"}});

    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"sch1"_s) && card(page, u"sch2"_s); }));
    ASSERT_TRUE(deleteThroughTheScreen(page, u"sch1"_s));

    EXPECT_EQ(countOf(u"students"_s, "data ->> 'schoolId' = 'sch1'"), 0);
    for (const QString &collection : _SchoolsAdminPage::schoolCollections()) {
        EXPECT_EQ(countOf(collection, "data ->> 'schoolId' = 'sch1'"), 0) << collection.toStdString();
        EXPECT_EQ(countOf(collection, "document_id = '" + collection.toUtf8() + "_sch2'"), 1) << collection.toStdString();
        EXPECT_EQ(countOf(collection, "document_id = '" + collection.toUtf8() + "_none'"), 1) << collection.toStdString();
    }
    EXPECT_EQ(countOf(u"exam_schedules"_s), 1);
    EXPECT_EQ(countOf(u"tuition_payment_refunds"_s), 1);

    // Unlinking takes away the single schoolId and schoolName and stamps updatedAt, but leaves the
    // lists as they were: both still have two entries, the deleted school included.
    const QVariantMap manager = stored(u"users"_s, u"m1"_s);
    EXPECT_FALSE(manager.contains(u"schoolId"_s));
    EXPECT_FALSE(manager.contains(u"schoolName"_s));
    EXPECT_TRUE(manager.contains(u"updatedAt"_s));
    EXPECT_EQ(manager.value(u"schoolIds"_s).toList().size(), 2);
    EXPECT_EQ(manager.value(u"schoolNames"_s).toList().size(), 2);
    // The whole document is compared, so even an added updatedAt would fail here: an account
    // linked only through its lists must not be written at all.
    EXPECT_EQ(stored(u"users"_s, u"t1"_s), listOnly.toVariantMap());
    EXPECT_EQ(stored(u"users"_s, u"u2"_s).value(u"schoolId"_s), u"sch2"_s);

    EXPECT_TRUE(stored(u"schools"_s, u"sch1"_s).isEmpty());
    EXPECT_FALSE(stored(u"schools"_s, u"sch2"_s).isEmpty());
    // The card leaves once the open list has caught up with the deletion, hence the wait, while
    // the other school's card must still be there.
    EXPECT_TRUE(waitUntil([&] { return card(page, u"sch1"_s) == nullptr; }));
    EXPECT_NE(card(page, u"sch2"_s), nullptr);
}

TEST_F(SchoolsAdminTest, AFailurePartWayShowsTheBarKeepsTheSchoolAndARunAgainFinishes)
{
    seedSchool(u"sch1"_s, {{"name", "مدرسة"}});
    seedMany(u"students"_s, u"st"_s, 3, u"sch1"_s);
    seedUser(u"m1"_s, {{"role", "manager"}, {"schoolId", "sch1"}, {"schoolName", "مدرسة"}});
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"sch1"_s) != nullptr; }));

    // The records go; the unlinking of the school's accounts fails.
    StandIn::failNext(u"/rest/v1/rpc/norvo_unlink_school_users"_s, 1, 500, "POST");
    // The checks below fix the order of a deletion: the students are already gone, the account is
    // still linked and the school document still exists. Because the school goes last, its card
    // stays on the screen and the deletion can be started again from it.
    EXPECT_FALSE(deleteThroughTheScreen(page, u"sch1"_s));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر حذف المدرسة: "_s)) << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(countOf(u"students"_s), 0);
    EXPECT_EQ(stored(u"users"_s, u"m1"_s).value(u"schoolId"_s), u"sch1"_s);
    EXPECT_FALSE(stored(u"schools"_s, u"sch1"_s).isEmpty());
    EXPECT_NE(card(page, u"sch1"_s), nullptr);
    EXPECT_FALSE(page->isDeleting());

    // Only one failure was set up, so the unlinking now goes through. This run also finds no
    // students left, so a deletion has to accept collections that are already empty.
    ASSERT_TRUE(deleteThroughTheScreen(page, u"sch1"_s));
    EXPECT_FALSE(stored(u"users"_s, u"m1"_s).contains(u"schoolId"_s));
    EXPECT_TRUE(stored(u"schools"_s, u"sch1"_s).isEmpty());
}

TEST_F(SchoolsAdminTest, CancellingTheConfirmationDeletesNothing)
{
    seedSchool(u"sch1"_s, {{"name", "مدرسة"}});
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"schoolId", "sch1"}});
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"sch1"_s) != nullptr; }));
    runMenuEntry(page, u"sch1"_s, u"schoolDelete"_s);
    QDialog *confirm = waitForDialog(u"schoolDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    tap(confirm->findChild<QPushButton *>(u"schoolDeleteCancel"_s));
    // The dialog has to be closed before the checks, so that they look at the state after the
    // cancellation and not at a moment when it was still pending.
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"schoolDeleteDialog"_s) == nullptr; }));
    EXPECT_FALSE(page->isDeleting());
    EXPECT_EQ(countOf(u"students"_s), 1);
    EXPECT_FALSE(stored(u"schools"_s, u"sch1"_s).isEmpty());
}

// --- The school dialog

class SchoolsAdminDialogTest : public SchoolsAdminTest
{
protected:
    // Without an id the dialog is opened by the add button, for a new school; with an id it is
    // opened from that school's card, after waiting for the card to be listed. The result is null
    // when no dialog appeared.
    QDialog *openDialog(_SchoolsAdminPage *page, const std::optional<QString> &schoolId)
    {
        if (schoolId) {
            EXPECT_TRUE(waitUntil([&] { return card(page, *schoolId) != nullptr; }));
            runMenuEntry(page, *schoolId, u"schoolEdit"_s);
        } else {
            tap(find<QPushButton>(page, u"schoolsAdminAdd"_s));
        }
        return waitForDialog(u"schoolDialog"_s);
    }

    static QLineEdit *box(QDialog *dialog, const QString &name) { return dialog->findChild<QLineEdit *>(name); }

    // For saves that reach the write: it waits for schoolSaved and returns the success flag the
    // signal carries, so a refused write gives false. A missing signal is recorded as a failure
    // and gives false too.
    bool save(_SchoolsAdminPage *page, QDialog *dialog)
    {
        QSignalSpy saved(page, &_SchoolsAdminPage::schoolSaved);
        tap(dialog->findChild<QPushButton *>(u"schoolDialogSave"_s));
        EXPECT_TRUE(waitUntil([&] { return saved.size() == 1; }));
        return !saved.isEmpty() && saved.first().first().toBool();
    }
};

TEST_F(SchoolsAdminDialogTest, ANewSchoolIsStoredTrimmedWithTheDefaultPhonesAndJoinsTheList)
{
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    QDialog *dialog = openDialog(page, std::nullopt);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة مدرسة"_s);
    // In a new school the accounts number starts empty, while the other two boxes start with the
    // default contact number.
    EXPECT_EQ(box(dialog, u"schoolDialogAccountsPhone"_s)->text(), QString());
    EXPECT_EQ(box(dialog, u"schoolDialogTransportPhone"_s)->text(), AppSettings::defaultContactPhone());
    EXPECT_EQ(box(dialog, u"schoolDialogInquiriesPhone"_s)->text(), AppSettings::defaultContactPhone());
    // Spaces around the values, and a line break at the end of the note, must be gone from the
    // stored document.
    box(dialog, u"schoolDialogName"_s)->setText(u"  مدرسة النور  "_s);
    box(dialog, u"schoolDialogLocation"_s)->setText(u" بغداد "_s);
    box(dialog, u"schoolDialogAccountsPhone"_s)->setText(u" 07801112222 "_s);
    dialog->findChild<QPlainTextEdit *>(u"schoolDialogNote"_s)->setPlainText(u" دوام صباحي \n"_s);
    ASSERT_TRUE(save(page, dialog));

    // The test does not choose the new document's id, so it is read back from the table. The
    // collection was empty before, so the result is a single row and can be used as the id
    // directly.
    const QString rows = QString::fromUtf8(BackendProbe::sql(
        "SELECT document_id FROM public.norvo_documents WHERE collection_path = 'schools'"));
    const QVariantMap school = stored(u"schools"_s, rows);
    EXPECT_EQ(school.value(u"name"_s), u"مدرسة النور"_s);
    EXPECT_EQ(school.value(u"location"_s), u"بغداد"_s);
    EXPECT_EQ(school.value(u"dovraneAccountsRegistrationPhone"_s), u"07801112222"_s);
    // These two boxes were not touched, so what is stored is the default they were filled with.
    EXPECT_EQ(school.value(u"dovraneTransportComplaintsPhone"_s), AppSettings::defaultContactPhone());
    EXPECT_EQ(school.value(u"dovraneInquiriesPhone"_s), AppSettings::defaultContactPhone());
    EXPECT_EQ(school.value(u"note"_s), u"دوام صباحي"_s);
    EXPECT_TRUE(school.contains(u"createdAt"_s));
    EXPECT_TRUE(school.contains(u"updatedAt"_s));
    EXPECT_TRUE(waitUntil([&] { return card(page, rows) != nullptr; }));
}

TEST_F(SchoolsAdminDialogTest, WithoutANameSaveSaysSoKeepsWhatWasTypedAndWritesNothing)
{
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    QDialog *dialog = openDialog(page, std::nullopt);
    ASSERT_NE(dialog, nullptr);
    auto *saveButton = dialog->findChild<QPushButton *>(u"schoolDialogSave"_s);
    // A name of spaces alone counts as no name.
    box(dialog, u"schoolDialogName"_s)->setText(u"   "_s);
    box(dialog, u"schoolDialogLocation"_s)->setText(u"الموصل"_s);
    tap(saveButton);
    // Lets pending events run before the checks, so a dialog that was about to close would have
    // done so by now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    const auto *error = dialog->findChild<QLabel *>(u"schoolDialogError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"اكتب اسم المدرسة أولاً"_s);
    EXPECT_EQ(box(dialog, u"schoolDialogLocation"_s)->text(), u"الموصل"_s);
    // One letter is enough for a name. The line is checked straight after setText, without a wait,
    // so it has to vanish while the text change is being handled.
    box(dialog, u"schoolDialogName"_s)->setText(u"م"_s);
    EXPECT_FALSE(error->isVisible()) << "typing a name takes the line away";
    tap(dialog->findChild<QPushButton *>(u"schoolDialogCancel"_s));
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"schoolDialog"_s) == nullptr; }));
    EXPECT_EQ(countOf(u"schools"_s), 0);
}

TEST_F(SchoolsAdminDialogTest, EditingKeepsOtherFieldsAndFillsMissingPhonesFromTheLegacyAndTheDefault)
{
    // Each phone is in a different state: the accounts number exists only under its older key, the
    // transport number is missing, and the inquiries number is stored but empty. managerId stands
    // for a field that saving must carry through unchanged.
    seedSchool(u"sch1"_s, {{"name", "مدرسة"}, {"accountsPhone", "07705556666"}, {"managerId", "m1"},
                           {"dovraneInquiriesPhone", ""}});
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    QDialog *dialog = openDialog(page, u"sch1"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تعديل المدرسة"_s);
    // Saved without typing anything, so every value checked below comes from how the dialog was
    // filled or from what the write left alone.
    ASSERT_TRUE(save(page, dialog));
    const QVariantMap school = stored(u"schools"_s, u"sch1"_s);
    // The older number is copied to the new key and also stays under its own. The missing
    // transport number gets the default.
    EXPECT_EQ(school.value(u"dovraneAccountsRegistrationPhone"_s), u"07705556666"_s);
    EXPECT_EQ(school.value(u"accountsPhone"_s), u"07705556666"_s);
    EXPECT_EQ(school.value(u"dovraneTransportComplaintsPhone"_s), AppSettings::defaultContactPhone());
    // A stored empty number is a value of its own: it stays empty.
    EXPECT_EQ(school.value(u"dovraneInquiriesPhone"_s), QString());
    EXPECT_EQ(school.value(u"managerId"_s), u"m1"_s);
    EXPECT_EQ(school.value(u"createdAt"_s), u"2026-01-01T08:00:00.000Z"_s);
}

TEST_F(SchoolsAdminDialogTest, AFailedWriteShowsTheBarAndStoresNothing)
{
    _SchoolsAdminPage *page = open<_SchoolsAdminPage>();
    QDialog *dialog = openDialog(page, std::nullopt);
    ASSERT_NE(dialog, nullptr);
    box(dialog, u"schoolDialogName"_s)->setText(u"مدرسة"_s);
    // Set up only after the page and dialog are open, and for POST alone, so loading the list is
    // not disturbed and the failure falls on the write.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    EXPECT_FALSE(save(page, dialog));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر حفظ المدرسة: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(countOf(u"schools"_s), 0);
}

// --- The statistics

TEST_F(SchoolsAdminTest, StatisticsCountEveryStoredStudentInTheTotalAndInItsSchool)
{
    seedSchool(u"sch1"_s, {{"name", "الأولى"}});
    seedSchool(u"sch2"_s, {});
    // Three students of sch1, two of them marked as deleted in two different ways, and one whose
    // school is not in the list. All four count towards the total and all three towards sch1, so
    // the total of 4 is more than the 3 and 0 shown for the schools.
    StandIn::seedDocument(u"students"_s, u"a"_s, {{"schoolId", "sch1"}});
    StandIn::seedDocument(u"students"_s, u"b"_s, {{"schoolId", "sch1"}, {"isDeleted", true}});
    StandIn::seedDocument(u"students"_s, u"c"_s, {{"schoolId", "sch1"}, {"_deleted", true}});
    StandIn::seedDocument(u"students"_s, u"d"_s, {{"schoolId", "elsewhere"}});
    // Built here and not through open(), so the spy is attached before the push and cannot miss
    // the end of the loading.
    auto *page = new _StudentsStatsPage;
    QSignalSpy loaded(page, &_StudentsStatsPage::loadFinished);
    window->push(page);
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    ASSERT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(shownText(page, u"studentsStatsTotal"_s), u"4"_s);
    QWidget *first = find<QWidget>(page, u"studentsStatsSchool_sch1"_s);
    QWidget *second = find<QWidget>(page, u"studentsStatsSchool_sch2"_s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->findChild<QLabel *>(u"studentsStatsSchoolCount"_s)->text(), u"3"_s);
    EXPECT_EQ(second->findChild<QLabel *>(u"studentsStatsSchoolCount"_s)->text(), u"0"_s);
    // The school was seeded without a name, so the row shows the substitute text; with no students
    // it is still listed, with a count of 0.
    EXPECT_EQ(second->findChild<QLabel *>(u"studentsStatsSchoolName"_s)->text(), u"مدرسة بدون اسم"_s);
    EXPECT_EQ(find<QWidget>(page, u"studentsStatsEmpty"_s), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    saveScreenshot(window.get(), u"students_stats"_s);
}

TEST_F(SchoolsAdminTest, StatisticsWithoutSchoolsShowTheTotalAndTheEmptyState)
{
    // The student's school does not exist. The empty state therefore depends on there being no
    // schools, not on there being no students: the total still shows 1.
    StandIn::seedDocument(u"students"_s, u"a"_s, {{"schoolId", "x"}});
    auto *page = new _StudentsStatsPage;
    QSignalSpy loaded(page, &_StudentsStatsPage::loadFinished);
    window->push(page);
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    EXPECT_EQ(shownText(page, u"studentsStatsTotal"_s), u"1"_s);
    EXPECT_EQ(shownText(page, u"studentsStatsEmptyTitle"_s), u"لا توجد بيانات"_s);
}

TEST_F(SchoolsAdminTest, AFailedStatisticsLoadSaysWhy)
{
    // Set up before the page is built, so that its first load meets the failures. The load must
    // still report its end, with false, and show the reason on the page.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    auto *page = new _StudentsStatsPage;
    QSignalSpy loaded(page, &_StudentsStatsPage::loadFinished);
    window->push(page);
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    EXPECT_FALSE(loaded.first().first().toBool());
    EXPECT_TRUE(shownText(page, u"studentsStatsMessage"_s).startsWith(u"تعذر تحميل الإحصائيات: "_s))
        << shownText(page, u"studentsStatsMessage"_s).toStdString();
}

} // namespace
