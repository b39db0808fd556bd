#include "system_admin_fixture.h"

#include "system_admin/system_broadcast_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDialog>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>

namespace {

class SystemBroadcastTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 700);
        // An empty page lies at the bottom, so that the tested page is pushed on top of another
        // one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Destroys the window before the base fixture is torn down, the reverse of the order in
        // SetUp.
        window.reset();
        SystemAdminTest::TearDown();
    }

    SystemBroadcastPage *open()
    {
        auto *page = new SystemBroadcastPage;
        window->push(page);
        // The page is handed out once the animation has ended. EXPECT is used because GoogleTest's
        // ASSERT macros do not compile in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    static QPlainTextEdit *field(SystemBroadcastPage *page)
    {
        return findShown<QPlainTextEdit>(page, u"systemBroadcastMessage"_s);
    }

    static QPushButton *sendButton(SystemBroadcastPage *page)
    {
        return findShown<QPushButton>(page, u"systemBroadcastSend"_s);
    }

    // Presses send and answers the confirmation; the dialog's text.
    static QString sendAndAnswer(SystemBroadcastPage *page, bool confirm)
    {
        sendButton(page)->click();
        QDialog *dialog = nullptr;
        // The dialog may open later than the click, so the lambda polls for it and keeps the
        // pointer it finds.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"systemBroadcastConfirm"_s)) != nullptr; }));
        if (!dialog)
            return {};
        // Read before the click, since answering closes the dialog.
        const QString text = shownText(dialog, u"dialogText"_s);
        findShown<QPushButton>(dialog, confirm ? u"dialogButton1"_s : u"dialogButton0"_s)->click();
        return text;
    }

    // An index past the end gives an empty object, because QJsonArray::at() then returns an
    // undefined value.
    static QJsonObject sent(int index)
    {
        return StandIn::pushes().at(index).toObject().value(u"body"_s).toObject();
    }

    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(SystemBroadcastTest, SendsOneBroadcastWithTheTrimmedMessage)
{
    signInAsAdmin();
    SystemBroadcastPage *page = open();
    field(page)->setPlainText(u"  يرجى تحديث البرنامج.  \n"_s);
    saveScreenshot(window.get(), u"system_broadcast_page"_s);
    // Connected before sending, so that a quick finish is not missed.
    QSignalSpy finished(page, &SystemBroadcastPage::sendFinished);
    EXPECT_EQ(sendAndAnswer(page, true),
              u"سيتم إرسال الرسالة التالية إلى جميع مستخدمي الدوفران المشتركين بالإشعارات:\n\nيرجى تحديث البرنامج."_s);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().first().toBool());

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].toObject().value(u"sender"_s).toString(), adminUid);
    EXPECT_EQ(pushes[0].toObject().value(u"recipients"_s).toString(), u"broadcast"_s);
    const QJsonObject body = sent(0);
    EXPECT_EQ(body.value(u"broadcast"_s), QJsonValue(true));
    EXPECT_EQ(body.value(u"title"_s).toString(), u"رسالة من إدارة الدوفران"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"يرجى تحديث البرنامج."_s);
    EXPECT_FALSE(body.contains(u"external_id"_s) || body.contains(u"external_ids"_s));
    const QJsonObject data = body.value(u"data"_s).toObject();
    // QJsonObject returns its keys sorted, so this fixes the exact set of keys whatever order they
    // were inserted in.
    EXPECT_EQ(data.keys(), (QStringList{u"eventId"_s, u"type"_s}));
    EXPECT_EQ(data.value(u"type"_s).toString(), u"systemBroadcast"_s);
    EXPECT_TRUE(QRegularExpression(u"^systemBroadcast_[0-9]{16,}$"_s).match(data.value(u"eventId"_s).toString()).hasMatch())
        << data.value(u"eventId"_s).toString().toStdString();

    EXPECT_TRUE(field(page)->toPlainText().isEmpty());
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم إرسال الرسالة لجميع المشتركين."_s);
    EXPECT_EQ(rowsOf(u"notifications"_s), 0) << "no notice record";
    EXPECT_TRUE(sendButton(page)->isEnabled());
}

TEST_F(SystemBroadcastTest, TwoBroadcastsCarryDifferentEventIds)
{
    signInAsAdmin();
    SystemBroadcastPage *page = open();
    QSignalSpy finished(page, &SystemBroadcastPage::sendFinished);
    for (int i = 1; i <= 2; ++i) {
        field(page)->setPlainText(u"رسالة"_s);
        sendAndAnswer(page, true);
        // The spy counts over both rounds, hence i and not 1. The first send must end before the
        // second starts, as a press while sending does nothing.
        ASSERT_TRUE(waitUntil([&] { return finished.count() == i; }));
    }
    ASSERT_EQ(StandIn::pushes().size(), 2);
    EXPECT_NE(sent(0).value(u"data"_s).toObject().value(u"eventId"_s), sent(1).value(u"data"_s).toObject().value(u"eventId"_s));
}

TEST_F(SystemBroadcastTest, ABlankMessageSendsNothingAndAsksNothing)
{
    signInAsAdmin();
    SystemBroadcastPage *page = open();
    field(page)->setPlainText(u" \n\t  "_s);
    sendButton(page)->click();
    // Runs whatever the click has queued, so that a dialog opened late would still be caught by
    // the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(NorvoDialogs::findOpen(u"systemBroadcastConfirm"_s), nullptr);
    EXPECT_FALSE(page->isSending());
    EXPECT_EQ(StandIn::pushes().size(), 0);
}

TEST_F(SystemBroadcastTest, DecliningSendsNothingAndKeepsTheText)
{
    signInAsAdmin();
    SystemBroadcastPage *page = open();
    field(page)->setPlainText(u"رسالة"_s);
    sendAndAnswer(page, false);
    // The answer may be handled after the click returns, so the idle state is waited for before
    // the pushes are counted.
    EXPECT_TRUE(waitUntil([&] { return !page->isSending(); }));
    EXPECT_EQ(StandIn::pushes().size(), 0);
    EXPECT_EQ(field(page)->toPlainText(), u"رسالة"_s);
}

TEST_F(SystemBroadcastTest, ASecondPressWhileSendingDoesNothing)
{
    signInAsAdmin();
    SystemBroadcastPage *page = open();
    // Holds back the reply to one push request, which keeps the page in its sending state long
    // enough for the second press. It must be set before the send.
    StandIn::delayNext(u"/functions/v1/send-notification-dovrane"_s, 1, 1500);
    field(page)->setPlainText(u"رسالة"_s);
    QSignalSpy finished(page, &SystemBroadcastPage::sendFinished);
    sendAndAnswer(page, true);
    ASSERT_TRUE(waitUntil([&] { return !sendButton(page)->isEnabled(); }));
    EXPECT_TRUE(page->isSending());
    EXPECT_EQ(sendButton(page)->text(), u"جاري الإرسال..."_s);
    sendButton(page)->click(); // a disabled button ignores it; the page would too
    QCoreApplication::processEvents();
    EXPECT_EQ(NorvoDialogs::findOpen(u"systemBroadcastConfirm"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(StandIn::pushes().size(), 1);
    EXPECT_EQ(sendButton(page)->text(), u"إرسال للجميع"_s);
}

TEST_F(SystemBroadcastTest, ARefusedBroadcastKeepsTheTextAndShowsTheReply)
{
    signInAsManager(); // the push service sends to everyone for the administrator alone
    SystemBroadcastPage *page = open();
    field(page)->setPlainText(u"رسالة"_s);
    QSignalSpy finished(page, &SystemBroadcastPage::sendFinished);
    sendAndAnswer(page, true);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
    // The bar joins the page's own prefix and the server's reason; both parts are checked, without
    // fixing what stands between them.
    const QString bar = NorvoSnackBar::currentText(page);
    EXPECT_TRUE(bar.startsWith(u"تعذر إرسال الرسالة: فشل الإرسال: "_s)) << bar.toStdString();
    EXPECT_TRUE(bar.contains(u"الإرسال إلى الجميع لمدير النظام وحده"_s)) << bar.toStdString();
    EXPECT_EQ(field(page)->toPlainText(), u"رسالة"_s);
    EXPECT_EQ(StandIn::pushes().size(), 0);
    EXPECT_TRUE(sendButton(page)->isEnabled());
}

TEST_F(SystemBroadcastTest, TheFiveHundredAndFirstCharacterCannotBeTyped)
{
    signInAsAdmin();
    SystemBroadcastPage *page = open();
    // 499 characters leave room for one: of the typed a and b the first is taken and the second
    // dropped, giving 500.
    field(page)->setPlainText(QString(499, u'م'));
    // setPlainText() leaves the cursor at the start, so it is moved to type at the end.
    field(page)->moveCursor(QTextCursor::End);
    field(page)->setFocus();
    QTest::keyClicks(field(page), u"ab"_s);
    EXPECT_EQ(field(page)->toPlainText().size(), 500);
    EXPECT_EQ(shownText(page, u"systemBroadcastCounter"_s), u"500/500"_s);
    field(page)->setPlainText(QString(700, u'x'));
    EXPECT_EQ(field(page)->toPlainText().size(), 500) << "a pasted text is cut too";
}

} // namespace
