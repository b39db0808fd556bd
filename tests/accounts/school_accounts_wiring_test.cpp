/*
 * Drives the accounts screen through its widgets and checks that its buttons and a student card's
 * menu entries open the expected dialog, file picker or page. SetUp seeds two students of one
 * grade and keeps the opened screen in page, which click and gradeCard search. opensAndCancels
 * closes what it opened, so the next step starts from the bare screen. The import buttons are
 * judged by a picker that counts its calls, and the history entry by the page on top of the
 * window.
 */
#include "accounts/student_payment_history_page.h"
#include "accounts_fixture.h"
#include "school/student_import_service.h"
#include "ui/norvo_dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Every control of the accounts screen and of a student's card opens what it stands for.
class SchoolAccountsWiring : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "علي حسن"}, {"gradeName", "الأول"}, {"tuitionFee", 1000},
                                          {"tuitionPaid", 200}});
        seedStudent(u"st2"_s, u"sch1"_s, {{"fullName", "زينب"}, {"gradeName", "الأول"},
                                          {"registrationStatus", "pending_manager"}, {"pendingManagerAssignment", true}});
        page = openAccounts();
        // click() looks a control up once and does not wait, so setup holds here until the grade's
        // toggle is shown.
        EXPECT_TRUE(waitUntil([&] { return findShown<QAbstractButton>(page, u"accountsGrade_الأولToggle"_s); }));
    }

    void TearDown() override
    {
        // The picker is set through a static call and outlives the fixture. The first test's
        // picker holds a reference to a local counter, which is gone by now.
        StudentImportService::setFilePicker(nullptr);
        AccountsTest::TearDown();
    }

    // The card of the first grade's student, its section opened.
    StudentAccountCard *gradeCard()
    {
        auto *toggle = findShown<QAbstractButton>(page, u"accountsGrade_الأولToggle"_s);
        // A click flips the toggle, so a section that is already open is left alone.
        if (toggle && !toggle->isChecked())
            toggle->click();
        StudentAccountCard *card = nullptr;
        waitUntil([&] { return (card = findShown<StudentAccountCard>(page, u"studentAccountCard_st1"_s)) != nullptr; });
        return card;
    }

    // Runs the action, waits for the dialog and closes it with its cancel button.
    static void opensAndCancels(const std::function<void()> &action, const QString &dialogName, const QString &cancelName)
    {
        action();
        QDialog *dialog = nullptr;
        // A failed ASSERT leaves this helper, not the calling test, which goes on to its next
        // step.
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(dialogName)) != nullptr; }))
            << dialogName.toStdString();
        auto *cancel = dialog->findChild<QAbstractButton *>(cancelName);
        ASSERT_NE(cancel, nullptr) << cancelName.toStdString();
        cancel->click();
        // Searches by name again because the old pointer may dangle once the dialog has closed.
        EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(dialogName) == nullptr; })) << dialogName.toStdString();
    }

    void click(const QString &name)
    {
        auto *button = findShown<QAbstractButton>(page, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    SchoolAccountsPage *page = nullptr;
};

TEST_F(SchoolAccountsWiring, TheScreensButtonsOpenTheirDialogs)
{
    opensAndCancels([&] { click(u"accountsSearch"_s); }, u"accountsSearchDialog"_s, u"accountsSearchCancel"_s);
    opensAndCancels([&] { click(u"accountsStatement"_s); }, u"accountsStatementDialog"_s, u"accountsStatementCancel"_s);
    opensAndCancels([&] { click(u"accountsAdd_الأول"_s); }, u"pendingStudentDialog"_s, u"pendingStudentCancel"_s);
    opensAndCancels([&] { click(u"accountsEdit_st2"_s); }, u"pendingStudentEditDialog"_s, u"pendingStudentCancel"_s);

    int picks = 0;
    // Giving no file is how a cancelled picker answers, so a click ends after raising picks.
    // Waiting for 1 and then for 2 ties one call to each button.
    StudentImportService::setFilePicker([&picks](QWidget *) -> std::optional<StudentImportService::PickedFile> {
        ++picks;
        return std::nullopt;
    });
    click(u"accountsImportStudents"_s);
    EXPECT_TRUE(waitUntil([&] { return picks == 1; }));
    click(u"accountsImportBalances"_s);
    EXPECT_TRUE(waitUntil([&] { return picks == 2; }));
}

TEST_F(SchoolAccountsWiring, TheCardsMenuOpensEveryAction)
{
    StudentAccountCard *card = gradeCard();
    ASSERT_NE(card, nullptr);
    // The menu waits for each money action to end before it takes the next.
    auto *menu = card->findChild<QAbstractButton *>(u"accountCardMenuButton"_s);
    ASSERT_NE(menu, nullptr);
    opensAndCancels([&] { card->triggerMenuValue(u"fee"_s); }, u"accountFeeDialog"_s, u"accountFeeCancel"_s);
    ASSERT_TRUE(waitUntil([&] { return menu->isEnabled(); }));
    opensAndCancels([&] { card->triggerMenuValue(u"payment"_s); }, u"accountPaymentDialog"_s, u"accountPaymentCancel"_s);
    ASSERT_TRUE(waitUntil([&] { return menu->isEnabled(); }));
    opensAndCancels([&] { card->triggerMenuValue(u"discount"_s); }, u"accountDiscountDialog"_s, u"accountDiscountCancel"_s);
    ASSERT_TRUE(waitUntil([&] { return menu->isEnabled(); }));

    // The history comes last because it puts another page on top of the window and has no dialog
    // to cancel.
    card->triggerMenuValue(u"history"_s);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StudentPaymentHistoryPage *>(window->top()) != nullptr; }));
    auto *history = qobject_cast<StudentPaymentHistoryPage *>(window->top());
    EXPECT_EQ(history->studentId(), u"st1"_s);
    EXPECT_EQ(history->studentName(), u"علي حسن"_s);
}

} // namespace
