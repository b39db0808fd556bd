// The rights checks of the accounts' actions while the server cannot be reached: the accounts
// department is told of the connection, never that it lacks the rights, and nothing opens.
#include "accounts/tuition_payment_actions.h"
#include "accounts_fixture.h"
#include "ui/norvo_dialogs.h"
#include "unreachable_backend.h"

#include <QVBoxLayout>

namespace {

const QString kConnectionText = u"تعذر الاتصال بالخادم، تحقق من الاتصال ثم أعد المحاولة"_s;

class AccountsUnreachable : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "سارة"}, {"tuitionFee", 1000}, {"tuitionPaid", 400}});
        seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    }
};

TEST_F(AccountsUnreachable, RecordingAPaymentTellsOfTheConnectionAndOpensNoDialog)
{
    StudentAccountCard *card = openCard(u"st1"_s);
    {
        UnreachableBackend down;
        auto done = std::make_shared<bool>(false);
        QCoro::connect(card->_addPayment(), window.get(), [done] { *done = true; });
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(barText(), kConnectionText);
        EXPECT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
    }
    // Back online, the same account passes the check.
    EXPECT_TRUE(wait(card->_canManageAccounts()));
}

TEST_F(AccountsUnreachable, ThePaymentActionsCheckTellsOfTheConnection)
{
    auto *page = new QWidget;
    show(page);
    {
        UnreachableBackend down;
        EXPECT_FALSE(wait(TuitionPaymentActions::_canManagePayment(page)));
        EXPECT_EQ(barText(), kConnectionText);
    }
    EXPECT_TRUE(wait(TuitionPaymentActions::_canManagePayment(page)));
}

} // namespace
