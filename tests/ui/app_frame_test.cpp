#include "ui_fixture.h"

#include "dovrane_theme.h"
#include "layout_auditor.h"

#include "main.h"
#include "norvo_admin_app.h"
#include "pages/auth_gate.h"
#include "services/norvo_update_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/norvo_connection_banner.h"
#include "widgets/norvo_update_checker.h"
#include "widgets/norvo_update_dialog.h"

#include <QCryptographicHash>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The app as the host starts it: the entry point fills a window of the host's size.
class AppFrameTest : public UiTest
{
protected:
    // Both variables are in place before a test body runs; a test may still override them as long
    // as it does so before startApp.
    void SetUp() override
    {
        UiTest::SetUp();
        qputenv("NORVO_BACKEND_URL", StandIn::env().url.toUtf8());
        qputenv("NORVO_BACKEND_ANON_KEY", StandIn::env().anonKey);
    }

    // The app is destroyed while its environment is still set. Clearing the variables afterwards
    // keeps one test's override from reaching the next.
    void TearDown() override
    {
        window.reset();
        qunsetenv("NORVO_BACKEND_URL");
        qunsetenv("NORVO_BACKEND_ANON_KEY");
        UiTest::TearDown();
    }

    // The window gets its size before the app is put into it, so the first layout is already made
    // for that size. Calling this again replaces the window, after which pointers from the earlier
    // start must not be used.
    NorvoAdminApp *startApp(QSize size = {1280, 720})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        NorvoAdminApp *app = NorvoApp::start(window.get(), {u"--ignored"_s, u"وسيط"_s});
        window->show();
        return app;
    }

    // Asks for page 0 and not the top page, so it still finds the shell when another page has been
    // pushed above it.
    static DovraneStartupShell *shellOf(NorvoAdminApp *app)
    {
        return qobject_cast<DovraneStartupShell *>(app->navigator()->pageAt(0));
    }

    // The sign-in screen of a freshly started app, once the splash is gone.
    AuthGate *signInScreen(NorvoAdminApp *app)
    {
        auto *gate = qobject_cast<AuthGate *>(shellOf(app)->content());
        EXPECT_NE(gate, nullptr);
        if (!gate)
            return nullptr;
        // The sign-in screen appears beneath the splash, so its key is awaited first and the
        // splash's end after it. The splash runs on a timer of its own and gets a limit of ten
        // seconds.
        EXPECT_TRUE(waitUntil([&] { return gate->screenKey() == u"login"_s; }));
        EXPECT_TRUE(waitUntil([&] { return !shellOf(app)->splash()->isVisible(); }, 10000));
        return gate;
    }

    // Whether the whole widget is on the window: inside it and inside every widget around it
    // (a scroll area's viewport cuts what lies beyond it).
    bool wholeInWindow(QWidget *widget) const
    {
        // Null and hidden widgets count as not whole, so a caller can pass the result of a search
        // directly.
        if (!widget || !widget->isVisible())
            return false;
        const QRect rect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        // Starts with the part inside the window and is then cut down by each widget on the way
        // up. If the last 10 pixels of a label lie below a viewport's edge, this ends up 10 pixels
        // shorter than the label's own rectangle and the answer is false.
        QRect shown = rect & window->rect();
        for (QWidget *p = widget->parentWidget(); p && p != window.get(); p = p->parentWidget())
            shown &= QRect(p->mapTo(window.get(), QPoint(0, 0)), p->size());
        return shown == rect;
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
    // A loaded machine may take longer than the splash to show the sign-in screen beneath it.
    auto *splashTimer = shell->findChild<QTimer *>(u"splashTimer"_s);
    ASSERT_NE(splashTimer, nullptr);
    ASSERT_TRUE(shell->splashVisible());
    // Starting the timer again at a minute holds the splash in place while the checks below run,
    // however slow the machine; start(0) further down ends it.
    splashTimer->start(60000);
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"login"_s; }));
    // Lets pending painting finish, so the screenshot shows the settled window.
    QCoreApplication::processEvents();
    saveScreenshot(window.get(), u"splash"_s);

    // The sign-in button with empty fields would show an error, were the click to reach it.
    auto *button = find<QPushButton>(gate, u"loginButton"_s);
    ASSERT_NE(button, nullptr);
    // The tap goes to whatever the window shows at the button's place.
    const auto tapButton = [&] {
        const QPoint inWindow = button->mapTo(window.get(), button->rect().center());
        // A click sent straight to the button would bypass whatever covers it. childAt gives the
        // topmost visible widget at the point, and the point is then converted to that widget's
        // own coordinates.
        QWidget *target = window->childAt(inWindow);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), inWindow));
    };
    EXPECT_TRUE(shell->splashVisible());
    tapButton();
    // Gives an error that is on its way the chance to appear, so that finding none means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownText(gate, u"loginError"_s).isEmpty());
    EXPECT_TRUE(app->splashPhase());
    // The update check is held back for as long as the splash phase lasts.
    EXPECT_FALSE(app->updateCheckEnabled());

    splashTimer->start(0);
    ASSERT_TRUE(waitUntil([&] { return !shell->splash()->isVisible(); }, 10000));
    EXPECT_FALSE(app->splashPhase());
    EXPECT_TRUE(app->updateCheckEnabled());
    // The same tap at the same place now brings up the error, which shows that the earlier silence
    // came from the splash and not from a button that does nothing.
    tapButton();
    ASSERT_TRUE(waitUntil([&] { return !shownText(gate, u"loginError"_s).isEmpty(); }));
    EXPECT_EQ(shownText(gate, u"loginError"_s), u"يرجى كتابة اسم المستخدم أو الإيميل وكلمة المرور."_s);
    saveScreenshot(window.get(), u"sign_in"_s);
}

TEST_F(AppFrameTest, TheSplashCoversTheWindowExactly)
{
    // The second size is wider than the 1440 pixels the content is kept to, so the splash has to
    // reach beyond the content's column.
    for (const QSize size : {QSize(1280, 720), QSize(2000, 800)}) {
        SCOPED_TRACE(size.width());
        NorvoAdminApp *app = startApp(size);
        QCoreApplication::processEvents();
        QWidget *splash = shellOf(app)->splash();
        ASSERT_TRUE(splash->isVisible());
        EXPECT_EQ(QRect(splash->mapTo(window.get(), QPoint(0, 0)), splash->size()), window->rect());
        // What the window shows at its corners is the splash, not the page under it.
        const QImage shown = window->grab().toImage();
        // The splash drawn by itself supplies the colours to expect, so the test does not fix
        // them.
        const QImage own = splash->grab().toImage();
        // The points lie one pixel in from the edges: at a width of 1280 the last column is 1279,
        // so the right corner is read at 1278.
        for (const QPoint corner : {QPoint(1, 1), QPoint(size.width() - 2, 1), QPoint(1, size.height() - 2)})
            EXPECT_EQ(QColor(shown.pixel(corner)).name(), QColor(own.pixel(corner)).name()) << corner.x() << "," << corner.y();
        if (size.width() == 1280)
            shown.save(QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots/splash_1280x720.png"_s);
        // Takes this app down before the next size starts another.
        window.reset();
    }
}

TEST_F(AppFrameTest, TheUpdateDialogOpensOnlyOnceTheSplashIsGone)
{
    // Together with the 1.0.10 offered below, this needs the parts to be compared as numbers: as
    // text, 1.0.10 sorts before 1.0.9 and nothing would be offered.
    NorvoUpdateService::setCurrentVersionSource([] { return u"1.0.9"_s; });
    // A well-formed SHA-256 in hex, taken of the letter a. It need not match a file, since the
    // test never accepts the offer.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("a", QCryptographicHash::Sha256).toHex());
    StandIn::seedDocument(u"system_settings"_s, u"windows_release"_s,
                          {{"version", "1.0.10"}, {"downloadUrl", "https://updates.example.com/a.exe"}, {"sha256", digest}});
    NorvoAdminApp *app = startApp();
    DovraneStartupShell *shell = shellOf(app);
    auto *checker = app->findChild<NorvoUpdateChecker *>();
    ASSERT_NE(checker, nullptr);
    // Stays without a value until a check ends with an offer, so a check that finds nothing does
    // not end the wait. The splash's state is taken inside the signal's call, because a later look
    // could find the splash gone even if the dialog had come too early.
    std::optional<bool> splashShownAtOffer;
    QObject::connect(checker, &NorvoUpdateChecker::checkFinished, checker, [&](bool offered) {
        if (offered)
            splashShownAtOffer = shell->splash()->isVisible();
    });
    ASSERT_TRUE(waitUntil([&] { return splashShownAtOffer.has_value(); }, 15000));
    EXPECT_FALSE(*splashShownAtOffer);
    ASSERT_NE(checker->dialog(), nullptr);
    EXPECT_TRUE(checker->dialog()->isVisible());
    // The source is set through a static function and would outlast this test, so it is taken out
    // again.
    NorvoUpdateService::setCurrentVersionSource(nullptr);
}

TEST_F(AppFrameTest, QtsOwnDialogsSpeakArabicRightToLeft)
{
    // Called for what it does to the application as a whole, its translations and its direction;
    // the returned app is not needed.
    startApp();
    // translate gives back the source text when it has no translation, so a differing result shows
    // that one is installed without tying the test to its wording.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), u"Look in:"_s);
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);

    // The type column of the picker's list: Qt 6 asks for it in a context of its own.
    const QTemporaryDir folder;
    const QString folderType = QFileIconProvider().type(QFileInfo(folder.path()));
    EXPECT_NE(folderType, u"Folder"_s);
    EXPECT_EQ(folderType, QCoreApplication::translate("QFileDialog", "Folder"));

    // Qt's own file picker (this platform has no other), closed as soon as it shows.
    QString lookIn;
    QString filterLine;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // pickFile blocks in the dialog's own event loop, so the inspection is queued beforehand and
    // runs inside that loop. The reject at its end is what lets pickFile return.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        direction = dialog->layoutDirection();
        // lookInLabel and fileTypeCombo are object names from Qt's own file dialog, so they are
        // found only when Qt draws the picker itself.
        if (auto *label = dialog->findChild<QLabel *>(u"lookInLabel"_s))
            lookIn = label->text();
        if (auto *filters = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s))
            filterLine = filters->currentText();
        saveScreenshot(dialog, u"file_picker"_s);
        dialog->reject();
    });
    // A rejected picker gives an empty path. The values checked below were filled in while this
    // call was running.
    EXPECT_TRUE(NorvoWidgetKit::pickFile(window.get(), u"اختيار ملف"_s, u"قوائم الطلاب (*.pdf *.xlsx)"_s).isEmpty());
    EXPECT_EQ(direction, Qt::RightToLeft);
    EXPECT_FALSE(lookIn.isEmpty());
    EXPECT_NE(lookIn, u"Look in:"_s);
    // The name alone: its patterns, laid out right to left, would come out of order.
    EXPECT_EQ(filterLine, u"قوائم الطلاب"_s);
}

// One attempt at signing in: what is typed, whether the backend can be reached, and the whole
// message expected. The name also becomes part of the screenshot's file name.
struct SignInCase
{
    const char *name;
    bool offline;
    QString username;
    QString password;
    QString shown;
};

class SignInAtTheDefaultSize : public AppFrameTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SignInAtTheDefaultSize, KeepsTheButtonAndEachMessageWholeInTheWindow)
{
    const SignInCase c = GetParam();
    // Seeded for every case, so wrongPassword fails on the password alone, and the offline case,
    // with the right password, on the connection alone.
    seedAccount(u"rami"_s, u"right-pass1"_s, {{"role", "teacher"}});
    if (c.offline)
        qputenv("NORVO_BACKEND_URL", "http://127.0.0.1:9"); // nothing answers there
    AuthGate *gate = signInScreen(startApp());
    ASSERT_NE(gate, nullptr);
    auto *button = find<QPushButton>(gate, u"loginButton"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(wholeInWindow(button));

    find<QLineEdit>(gate, u"loginUsername"_s)->setText(c.username);
    find<QLineEdit>(gate, u"loginPassword"_s)->setText(c.password);
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits for the exact message and not just for some text, so an interim message cannot end the
    // wait. On failure the text actually shown is printed.
    ASSERT_TRUE(waitUntil([&] { return shownText(gate, u"loginError"_s) == c.shown; }))
        << shownText(gate, u"loginError"_s).toStdString();
    // The message takes up room and shifts the layout, so events run before positions are read.
    // The button is measured again below because the message could have pushed it out of the
    // window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(wholeInWindow(find<QLabel>(gate, u"loginError"_s)));
    EXPECT_TRUE(wholeInWindow(button));
    saveScreenshot(window.get(), u"sign_in_"_s + QString::fromLatin1(c.name));
}

// The function at the end puts the case's name into the test's name in place of a running number,
// so a name may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, SignInAtTheDefaultSize, ::testing::Values(
    SignInCase{"empty", false, u""_s, u""_s, u"يرجى كتابة اسم المستخدم أو الإيميل وكلمة المرور."_s},
    SignInCase{"wrongPassword", false, u"rami"_s, u"wrong-pass1"_s,
               u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."_s},
    SignInCase{"offline", true, u"rami"_s, u"right-pass1"_s, u"تعذّر الاتصال بالإنترنت. تحقق من الشبكة ثم حاول مجددًا."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppFrameTest, ABackendThatCannotStartShowsItsErrorWithoutTheAddress)
{
    qputenv("NORVO_BACKEND_ANON_KEY", "");
    NorvoAdminApp *app = startApp();
    // A failed start does not keep the app from coming up: the reason is kept as text, and the
    // shell holds an error page where the gate would be.
    EXPECT_FALSE(NorvoApp::startupError().isEmpty());
    DovraneStartupShell *shell = shellOf(app);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->content()->objectName(), u"backendErrorPage"_s);
    auto *reason = find<QLabel>(shell->content(), u"backendErrorText"_s);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), NorvoApp::startupError());
    EXPECT_TRUE(reason->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(reason->text().contains(u"127.0.0.1"_s));
    // isVisible does not notice being covered by another widget, so the splash has to be gone
    // before the next check says that the reason can be read.
    ASSERT_TRUE(waitUntil([&] { return !shell->splash()->isVisible(); }, 10000));
    EXPECT_TRUE(reason->isVisible());
    // The end of the splash is not enough to turn the update check on; it stays off when the
    // backend did not start.
    EXPECT_FALSE(app->updateCheckEnabled());

    qputenv("NORVO_BACKEND_URL", "ftp://" + StandIn::env().url.mid(7).toUtf8());
    // The key is put back, so the address is the only thing wrong in the next attempt.
    qputenv("NORVO_BACKEND_ANON_KEY", StandIn::env().anonKey);
    // Runs the backend's set-up alone, without another app. It returns the error as text, and that
    // must not name the host either.
    const QString badAddress = NorvoApp::initializeBackend();
    EXPECT_FALSE(badAddress.isEmpty());
    EXPECT_FALSE(badAddress.contains(u"127.0.0.1"_s)) << badAddress.toStdString();
}

TEST_F(AppFrameTest, AUserSignedInFromThePreviousRunIsBoundForPushAfterTheFirstFrame)
{
    const QString uid = seedAccount(u"returning"_s, u"secret-1"_s, {{"role", "teacher"}});
    signInAs(u"returning"_s, u"secret-1"_s); // persisted in the preferences store
    // Drops the calls made by the sign-in above, so a bind found below can only come from the app
    // started next.
    push->calls.clear();
    NorvoAdminApp *app = startApp();
    ASSERT_TRUE(waitUntil([this, uid] { return push->calls.contains(u"bind:"_s + uid); }));
    auto *gate = qobject_cast<AuthGate *>(shellOf(app)->content());
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:teacher"_s; }));
    ASSERT_TRUE(waitUntil([&] { return !shellOf(app)->splash()->isVisible(); }, 10000));
    saveScreenshot(window.get(), u"home_teacher"_s);
}

// The columns of the widget's part of the image where pred holds for some pixel: first and last.
template<typename Pred>
std::pair<int, int> inkColumns(const QImage &image, const QRect &part, Pred pred)
{
    // Minus one means that no column matched. It also makes the callers' checks for a start beyond
    // the middle fail when nothing was drawn at all.
    int first = -1;
    int last = -1;
    for (int x = part.left(); x <= part.right(); ++x) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            if (pred(image.pixel(x, y))) {
                // Columns count from the part's left edge and not the image's: for a part starting
                // at x = 40 with ink from 300 to 360, the result is 260 and 320.
                if (first < 0)
                    first = x - part.left();
                last = x - part.left();
                // One matching pixel settles the column, so the rest of it need not be read.
                break;
            }
        }
    }
    return {first, last};
}

// Inside the frame every page is drawn through the surface's shadow, and while it comes in through
// its fade: texts that a style starts at the leading edge must still start at the right.
TEST_F(AppFrameTest, TextsInsideTheFrameStartAtTheRightAlsoWhileAPageFadesIn)
{
    NorvoAdminApp *app = startApp({1280, 720});
    // Waits for the splash to go as well, since it would cover the page pushed below and spoil the
    // pixels.
    ASSERT_NE(signInScreen(app), nullptr);
    auto *page = new QWidget;
    // The page paints its own background, so the sign-in screen beneath cannot show through and be
    // counted as ink.
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    auto *combo = new QComboBox;
    combo->addItem(u"الأول المتوسط"_s);
    column->addWidget(combo);
    auto *box = new QPlainTextEdit;
    NorvoWidgetKit::setUpTextBox(box);
    box->setPlaceholderText(u"مثال: يرجى تحديث البرنامج"_s);
    column->addWidget(box);
    auto *button = new QPushButton(page->style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ الربط"_s);
    DovraneTheme::setVariant(button, u"filled"_s);
    column->addWidget(button);
    auto *date = NorvoWidgetKit::label(u"2026-12-17"_s, u"probeDate"_s, page);
    column->addWidget(date);
    column->addStretch(1);
    app->navigator()->push(page);

    const auto check = [&](const char *when) {
        // Grabs the window and not the page, because a widget grabbed by itself would come without
        // the effects applied to the widgets around it.
        const QImage shot = window->grab().toImage();
        const auto part = [&](QWidget *w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        // On the grey scale from 0 to 255, ordinary text counts below 110 and the paler
        // placeholder below 200. The filled button has light text on a darker ground, so there the
        // test is turned round to above 200.
        const auto dark = [](QRgb p) { return qGray(p) < 110; };
        const auto grey = [](QRgb p) { return qGray(p) < 200; };
        // The drop-down's text sits in its right half (its arrow is at the left).
        const QRect comboText = part(combo).adjusted(40, 6, -4, -6);
        const auto [comboFirst, comboLast] = inkColumns(shot, comboText, dark);
        // Text starting at the left would put its first column near 0. In a strip 600 pixels wide,
        // the first ink has to lie beyond 300.
        EXPECT_GT(comboFirst, comboText.width() / 2) << when;
        // The placeholder too, inside the box's frame.
        const QRect boxText = part(box).adjusted(16, 4, -16, -4);
        const auto [boxFirst, boxLast] = inkColumns(shot, boxText, grey);
        EXPECT_GT(boxFirst, boxText.width() / 2) << when;
        // The button's icon and text stay together in its middle.
        const auto [buttonFirst, buttonLast] = inkColumns(shot, part(button).adjusted(24, 8, -24, -8),
                                                          [](QRgb p) { return qGray(p) > 200; });
        // The icon's and the text's widths together, with 32 pixels allowed below for the gap
        // between them. With an icon of 16 and a text of 60 the ink may span less than 108; an
        // icon left at the button's edge would stretch it far beyond that.
        const int content = button->iconSize().width() + QFontMetrics(button->font()).horizontalAdvance(button->text());
        EXPECT_LT(buttonLast - buttonFirst, content + 32) << when;
        // A date starts at the right like the Arabic texts.
        const auto [dateFirst, dateLast] = inkColumns(shot, part(date), dark);
        // The date has only digits and hyphens, so no Arabic letter in it would pull it to the
        // right; its place depends on the alignment alone.
        EXPECT_GT(dateFirst, date->width() / 2) << when;
    };
    // Half way in: the page's fade draws it at half strength, still dark enough to find its texts.
    ASSERT_TRUE(app->navigator()->isAnimating());
    // Moves the running transition by hand, so the grab falls at its middle whatever the machine's
    // speed: 150 for a duration of 300. The search is limited to direct children, which leaves
    // animations inside the pages alone.
    for (auto *transition : app->navigator()->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly))
        transition->setCurrentTime(transition->duration() / 2);
    QCoreApplication::processEvents();
    check("while it fades in");
    // Takes the transition to its end without waiting it out, so the same checks can be repeated
    // on the page at rest.
    for (auto *transition : app->navigator()->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly))
        transition->setCurrentTime(transition->duration());
    ASSERT_TRUE(waitUntil([&] { return !app->navigator()->isAnimating(); }));
    QCoreApplication::processEvents();
    check("at rest");
    saveScreenshot(window.get(), u"frame_right_to_left_texts"_s);
}

// A drop-down's list marks its current entry in the selection colours, its text light on them.
TEST_F(AppFrameTest, TheHighlightedEntryOfADropDownShowsItsText)
{
    // Kept alive for the whole test in place of a started app, since the colours checked below
    // come from the theme.
    AppLook look;
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(&page);
    auto *combo = new QComboBox;
    combo->addItems({u"حاضر"_s, u"غائب"_s, u"مجاز"_s});
    column->addWidget(combo);
    page.resize(400, 120);
    page.show();
    QCoreApplication::processEvents();
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    QCoreApplication::processEvents();
    // Row 0 is the current entry, because a combo box without a selection takes the first item
    // added to it.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    const QImage shot = view->viewport()->grab(row).toImage();
    int selection = 0;
    int light = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            // The selection colour has to match exactly, while the text is counted by its
            // brightness, because smoothed letter edges blend into the ground.
            selection += c == QColor(DovraneTheme::blue);
            light += qGray(c.rgb()) > 200;
        }
    }
    // More than half the row must be plain selection colour: in a row of 380 by 30, that is over
    // 5700 of 11400 pixels. The rest is left for the text and its smoothed edges.
    EXPECT_GT(selection, shot.width() * shot.height() / 2) << "the current entry is not drawn in the selection colour";
    EXPECT_GT(light, 10) << "the current entry's text does not show";
    combo->hidePopup();
}

// Qt's own message boxes and file dialogs: whole Arabic words on their buttons, no letter underlined
// (the underline breaks the joined letters apart), no icon taking the text's room.
TEST_F(AppFrameTest, QtsOwnDialogButtonsShowTheirWholeWords)
{
    startApp();
    // Both hints are asked of the application's style, which every dialog uses unless given its
    // own; 0 means switched off.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_UnderlineShortcut), 0);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);

    QMessageBox question(QMessageBox::Warning, u"حفظ ملف PDF"_s, u"تقرير_تنبيه_بشأن_الغياب.pdf موجود بالفعل.\nأتريد استبداله؟"_s,
                         QMessageBox::Yes | QMessageBox::No, window.get());
    QFileDialog files(window.get(), u"حفظ ملف PDF"_s, QString(), u"PDF (*.pdf)"_s);
    files.setAcceptMode(QFileDialog::AcceptSave);
    for (QDialog *dialog : {static_cast<QDialog *>(&question), static_cast<QDialog *>(&files)}) {
        // Shown with show and not exec, which would block here until somebody closed the dialog.
        dialog->show();
        QCoreApplication::processEvents();
        // A new auditor for each dialog, named after its class, so that a finding can be traced to
        // the dialog it belongs to.
        LayoutAuditor inspector(QString::fromLatin1(dialog->metaObject()->className()));
        for (QAbstractButton *button : dialog->findChildren<QPushButton *>()) {
            // Hidden buttons are passed over, as nobody sees them and their geometry need not have
            // been laid out.
            if (!button->isVisible())
                continue;
            // A button may have an icon or a text but not both, since the icon would take width
            // from the word.
            EXPECT_TRUE(button->icon().isNull() || button->text().isEmpty()) << button->text().toStdString();
            inspector.inspect(button);
        }
        EXPECT_TRUE(inspector.findings().isEmpty()) << inspector.report().toStdString();
        saveScreenshot(dialog, u"qt_dialog_"_s + dialog->metaObject()->className());
        dialog->hide();
    }
}

TEST_F(AppFrameTest, AWideWindowKeepsTheContentAt1440PixelsCentred)
{
    NorvoAdminApp *app = startApp({2000, 800});
    QCoreApplication::processEvents();
    // In a window 2000 wide the surface stays at 1440 and begins at (2000 - 1440) / 2 = 280, which
    // leaves equal margins on both sides.
    EXPECT_EQ(app->surface()->width(), NorvoAdminApp::maxContentWidth);
    EXPECT_EQ(app->surface()->x(), (app->width() - NorvoAdminApp::maxContentWidth) / 2);
    window->resize(900, 700);
    QCoreApplication::processEvents();
    // Below the limit the surface follows the window, here at 900, with no margins.
    EXPECT_EQ(app->surface()->width(), app->width());
    // The shared key must lead to this app's navigator, for code that reaches the navigator
    // through the key and not through the app.
    EXPECT_EQ(NorvoAppNavigator::key().data(), app->navigator());
}

// No time is let pass between the reports, so no countdown runs out; what is checked is how one is
// started, replaced and cancelled.
TEST(ConnectionBanner, OfflineReportsNeverShowTheNoticeAndKeepOneCountdown)
{
    auto banner = std::make_unique<NorvoConnectionBanner>(new QWidget);
    banner->report(false);
    // Guarded, because a replaced countdown may be deleted or merely stopped; the checks below
    // accept either.
    QPointer<QTimer> first = banner->countdown();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->interval(), NorvoConnectionBanner::offlineCountdownMs);

    banner->report(false); // the second report's countdown replaces the first
    QPointer<QTimer> second = banner->countdown();
    ASSERT_NE(second, nullptr);
    // If the first timer has already been deleted, its guard is null and still differs from the
    // second.
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(first.isNull() || !first->isActive());

    // Coming back online cancels the countdown, so the notice has no timer left that could bring
    // it up later.
    banner->report(true);
    EXPECT_EQ(banner->countdown(), nullptr);
    EXPECT_TRUE(second.isNull() || !second->isActive());
    EXPECT_FALSE(banner->noticeShown());

    // Starts another countdown, so that one is running when the banner is destroyed.
    banner->report(false);
    QPointer<QTimer> running = banner->countdown();
    banner.reset(); // the wrapper goes: its countdown goes with it
    // No events run after the reset, so the timer must have been deleted along with the banner and
    // not put off until later.
    EXPECT_TRUE(running.isNull());
}

} // namespace
