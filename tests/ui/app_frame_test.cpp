#include "ui_fixture.h"

#include "main.h"
#include "norvo_admin_app.h"
#include "pages/auth_gate.h"
#include "ui/norvo_navigator.h"
#include "widgets/norvo_connection_banner.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The app as the host starts it: the entry point fills a window of the host's size.
class AppFrameTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        qputenv("NORVO_BACKEND_URL", StandIn::env().url.toUtf8());
        qputenv("NORVO_BACKEND_ANON_KEY", StandIn::env().anonKey);
    }

    void TearDown() override
    {
        window.reset();
        qunsetenv("NORVO_BACKEND_URL");
        qunsetenv("NORVO_BACKEND_ANON_KEY");
        UiTest::TearDown();
    }

    NorvoAdminApp *startApp(QSize size = {1280, 720})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        NorvoAdminApp *app = NorvoApp::start(window.get(), {u"--ignored"_s, u"وسيط"_s});
        window->show();
        return app;
    }

    static DovraneStartupShell *shellOf(NorvoAdminApp *app)
    {
        return qobject_cast<DovraneStartupShell *>(app->navigator()->pageAt(0));
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(AppFrameTest, ATapDuringTheSplashReachesNothingThenTheSignInScreenAnswers)
{
    NorvoAdminApp *app = startApp();
    DovraneStartupShell *shell = shellOf(app);
    ASSERT_NE(shell, nullptr);
    auto *gate = qobject_cast<AuthGate *>(shell->content());
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"login"_s; }));
    QCoreApplication::processEvents();
    saveScreenshot(window.get(), u"splash"_s);

    // The sign-in button with empty fields would show an error, were the click to reach it.
    auto *button = find<QPushButton>(gate, u"loginButton"_s);
    ASSERT_NE(button, nullptr);
    const auto tapButton = [&] {
        const QPoint inShell = button->mapTo(shell, button->rect().center());
        QWidget *target = shell->childAt(inShell);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(shell, inShell));
    };
    EXPECT_TRUE(shell->splashVisible());
    tapButton();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownText(gate, u"loginError"_s).isEmpty());
    EXPECT_TRUE(app->splashPhase());
    EXPECT_FALSE(app->updateCheckEnabled());

    ASSERT_TRUE(waitUntil([&] { return !shell->splash()->isVisible(); }, 10000));
    EXPECT_FALSE(app->splashPhase());
    EXPECT_TRUE(app->updateCheckEnabled());
    tapButton();
    ASSERT_TRUE(waitUntil([&] { return !shownText(gate, u"loginError"_s).isEmpty(); }));
    EXPECT_EQ(shownText(gate, u"loginError"_s), u"يرجى كتابة اسم المستخدم أو الإيميل وكلمة المرور."_s);
    saveScreenshot(window.get(), u"sign_in"_s);
}

TEST_F(AppFrameTest, ABackendThatCannotStartShowsItsErrorWithoutTheAddress)
{
    qputenv("NORVO_BACKEND_ANON_KEY", "");
    NorvoAdminApp *app = startApp();
    EXPECT_FALSE(NorvoApp::startupError().isEmpty());
    DovraneStartupShell *shell = shellOf(app);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->content()->objectName(), u"backendErrorPage"_s);
    auto *reason = find<QLabel>(shell->content(), u"backendErrorText"_s);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), NorvoApp::startupError());
    EXPECT_TRUE(reason->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(reason->text().contains(u"127.0.0.1"_s));
    ASSERT_TRUE(waitUntil([&] { return !shell->splash()->isVisible(); }, 10000));
    EXPECT_TRUE(reason->isVisible());
    EXPECT_FALSE(app->updateCheckEnabled());

    qputenv("NORVO_BACKEND_URL", "ftp://" + StandIn::env().url.mid(7).toUtf8());
    qputenv("NORVO_BACKEND_ANON_KEY", StandIn::env().anonKey);
    const QString badAddress = NorvoApp::initializeBackend();
    EXPECT_FALSE(badAddress.isEmpty());
    EXPECT_FALSE(badAddress.contains(u"127.0.0.1"_s)) << badAddress.toStdString();
}

TEST_F(AppFrameTest, AUserSignedInFromThePreviousRunIsBoundForPushAfterTheFirstFrame)
{
    const QString uid = seedAccount(u"returning"_s, u"secret-1"_s, {{"role", "teacher"}});
    signInAs(u"returning"_s, u"secret-1"_s); // persisted in the preferences store
    push->calls.clear();
    NorvoAdminApp *app = startApp();
    ASSERT_TRUE(waitUntil([this, uid] { return push->calls.contains(u"bind:"_s + uid); }));
    auto *gate = qobject_cast<AuthGate *>(shellOf(app)->content());
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:teacher"_s; }));
    ASSERT_TRUE(waitUntil([&] { return !shellOf(app)->splash()->isVisible(); }, 10000));
    saveScreenshot(window.get(), u"home_teacher"_s);
}

TEST_F(AppFrameTest, AWideWindowKeepsTheContentAt1440PixelsCentred)
{
    NorvoAdminApp *app = startApp({2000, 800});
    QCoreApplication::processEvents();
    EXPECT_EQ(app->surface()->width(), NorvoAdminApp::maxContentWidth);
    EXPECT_EQ(app->surface()->x(), (app->width() - NorvoAdminApp::maxContentWidth) / 2);
    window->resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->surface()->width(), app->width());
    EXPECT_EQ(NorvoAppNavigator::key().data(), app->navigator());
}

TEST(ConnectionBanner, OfflineReportsNeverShowTheNoticeAndKeepOneCountdown)
{
    auto banner = std::make_unique<NorvoConnectionBanner>(new QWidget);
    banner->report(false);
    QPointer<QTimer> first = banner->countdown();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->interval(), NorvoConnectionBanner::offlineCountdownMs);

    banner->report(false); // the second report's countdown replaces the first
    QPointer<QTimer> second = banner->countdown();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(first.isNull() || !first->isActive());

    banner->report(true);
    EXPECT_EQ(banner->countdown(), nullptr);
    EXPECT_TRUE(second.isNull() || !second->isActive());
    EXPECT_FALSE(banner->noticeShown());

    banner->report(false);
    QPointer<QTimer> running = banner->countdown();
    banner.reset(); // the wrapper goes: its countdown goes with it
    EXPECT_TRUE(running.isNull());
}

} // namespace
