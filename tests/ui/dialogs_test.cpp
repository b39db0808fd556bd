// The shared dialogs, the message bar and the bottom sheet, driven through their controls.
#include "task_wait.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "wait_for.h"
#include "widget_input.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {


// Delivers a left press straight to the widget, without the window system. No release follows, so
// the target has to react to the press alone. sendEvent handles the event before returning, which
// is why it can live on the stack.
void pressAt(QWidget *target, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// A shown window with a screen-like child to hand out as the context.
class UiWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        context = new QWidget(window.get());
        context->setGeometry(window->rect());
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so TearDown does not delete it. A test that deletes it
    // early must also set it to null.
    QWidget *context = nullptr;
};

using Dialog = UiWindow;
using SnackBar = UiWindow;
using BottomSheet = UiWindow;

// The first two buttons have no object name and are found by position as dialogButton0 and
// dialogButton1, while the third brings its own. Its value is an empty QVariant, the same answer a
// dismissed dialog gives, so a caller cannot tell the two apart by value.
QList<NorvoDialogs::Button> threeButtons()
{
    return {
        {u"واحد"_s, 1, {}, true},
        {u"اثنان"_s, u"two"_s},
        {u"احذف"_s, QVariant(), {}, false, true, u"deleteButton"_s},
    };
}

TEST_F(Dialog, AskCompletesWithThePressedButtonsValue)
{
    struct Case
    {
        QString button;
        QVariant expected;
    };
    const Case cases[] = {
        {u"dialogButton0"_s, 1},
        {u"dialogButton1"_s, u"two"_s},
        {u"deleteButton"_s, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        auto answer = NorvoDialogs::ask(context, u"سؤال"_s, u"اختر واحداً"_s, threeButtons(), u"askDialog"_s);
        // Looked up without waiting, so the dialog must already be open when ask() returns. The
        // QPointer turns null once the dialog is deleted, which the end of the loop waits for.
        QPointer<QDialog> dialog = NorvoDialogs::findOpen(u"askDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"سؤال"_s);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"سؤال"_s);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"اختر واحداً"_s);
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // The context is only a child widget; the dialog must attach to the top-level window that
        // holds it.
        EXPECT_EQ(dialog->parentWidget(), window.get());
        auto *button = dialog->findChild<QPushButton *>(c.button);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(TaskWait::wait(std::move(answer), 10000), c.expected);
        EXPECT_TRUE(waitFor([&] { return dialog.isNull(); })) << "the dialog is deleted after it finishes";
    }
}

// Escape and the close box dismiss a dialog without an answer, as a tap outside would.
TEST_F(Dialog, EscapeOrTheCloseBoxDismissesItWithoutAnAnswer)
{
    // The second way sends the key to a button inside the dialog, so Escape has to work wherever
    // the focus is. The third closes the native window, which takes a different route from a key
    // press.
    const std::pair<const char *, std::function<void(QDialog *)>> ways[] = {
        {"Escape", [](QDialog *d) { sendKey(d, Qt::Key_Escape); }},
        {"Escape on a button", [](QDialog *d) { sendKey(d->findChild<QPushButton *>(u"dialogButton1"_s), Qt::Key_Escape); }},
        {"close box", [](QDialog *d) { d->windowHandle()->close(); }},
    };
    for (const auto &[way, dismiss] : ways) {
        SCOPED_TRACE(way);
        auto answer = NorvoDialogs::ask(context, u"تنبيه"_s, u"نص"_s, threeButtons(), u"dismissedDialog"_s);
        QDialog *dialog = NorvoDialogs::findOpen(u"dismissedDialog"_s);
        ASSERT_NE(dialog, nullptr);
        // The close box case goes through the native window, which exists only once the dialog has
        // been shown.
        ASSERT_NE(dialog->windowHandle(), nullptr);
        dismiss(dialog);
        EXPECT_EQ(TaskWait::wait(std::move(answer), 10000), QVariant());
        // The name is used again in the next round, so the old dialog must no longer be found.
        EXPECT_TRUE(waitFor([] { return NorvoDialogs::findOpen(u"dismissedDialog"_s) == nullptr; }));
    }
}

// One made to be ended by its buttons only ignores both.
TEST_F(Dialog, OneEndedByItsButtonsOnlyIgnoresEscapeAndTheCloseBox)
{
    QDialog *dialog = NorvoDialogs::create(context, u"تنبيه"_s, u"stubbornDialog"_s);
    // Set between create() and run(), so the dialog is never open in a dismissible state.
    NorvoDialogs::setDismissible(dialog, false);
    auto *done = new QPushButton(u"تم"_s, dialog);
    dialog->layout()->addWidget(done);
    QObject::connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->done(3); });
    auto code = NorvoDialogs::run(dialog);
    sendKey(dialog, Qt::Key_Escape);
    ASSERT_NE(dialog->windowHandle(), nullptr);
    dialog->windowHandle()->close(); // what the window's close box does
    // Gives any queued reaction to the key or the close a chance to run; without it the checks
    // below could pass too early.
    QCoreApplication::processEvents();
    ASSERT_EQ(NorvoDialogs::findOpen(u"stubbornDialog"_s), dialog);
    EXPECT_TRUE(dialog->isVisible());
    done->click();
    // The code 3 can only come from the button, so neither Escape nor the close ended the dialog
    // before it.
    EXPECT_EQ(TaskWait::wait(std::move(code), 10000), 3);
}

TEST_F(Dialog, ConfirmIsTrueOnlyForTheConfirmingButton)
{
    struct Case
    {
        QString button;
        bool expected;
    };
    // The confirming button is the second one, dialogButton1; the declining one comes first.
    const Case cases[] = {{u"dialogButton1"_s, true}, {u"dialogButton0"_s, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        // Pressed from the event loop, the way a user would while the caller waits.
        QTimer::singleShot(0, [name = c.button] {
            // If no dialog is open the timer does nothing, and the wait below decides the outcome
            // instead of a null pointer.
            if (QDialog *dialog = NorvoDialogs::findOpen(u"confirmDialog"_s))
                dialog->findChild<QPushButton *>(name)->click();
        });
        // Waiting runs the event loop, which lets the zero timer fire and press the button while
        // this call is still pending.
        const bool answer = TaskWait::wait(
            NorvoDialogs::confirm(context, u"الخروج"_s, u"متأكد؟"_s, u"نعم"_s, u"لا"_s, {}, u"confirmDialog"_s), 10000);
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(Dialog, InformHasOneButtonWithTheDefaultText)
{
    // The empty button text asks for the default, checked below.
    auto done = NorvoDialogs::inform(context, u"تم"_s, u"حُفظ السجل"_s, {}, u"infoDialog"_s);
    QDialog *dialog = NorvoDialogs::findOpen(u"infoDialog"_s);
    ASSERT_NE(dialog, nullptr);
    const auto buttons = dialog->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), u"حسناً"_s);
    buttons[0]->click();
    // There is no answer to compare; the wait only makes sure that the dialog completes.
    TaskWait::wait(std::move(done), 10000);
}

TEST_F(Dialog, GoesAwayWithoutAnAnswerWhenItsScreenIsDeleted)
{
    auto answer = NorvoDialogs::ask(context, u"سؤال"_s, u"نص"_s, threeButtons(), u"orphanDialog"_s);
    QPointer<QDialog> dialog = NorvoDialogs::findOpen(u"orphanDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The dialog is a child of the window, not of the context, so deleting the context does not
    // delete it by ownership. It has to notice the loss itself, or the answer would stay pending.
    delete context;
    context = nullptr;
    EXPECT_EQ(TaskWait::wait(std::move(answer), 10000), QVariant());
    EXPECT_TRUE(waitFor([&] { return dialog.isNull(); }));
}

TEST_F(Dialog, CustomContentEndsWithItsResultCode)
{
    QDialog *dialog = NorvoDialogs::create(context, u"محتوى"_s, u"customDialog"_s);
    auto *done = new QPushButton(u"تم"_s, dialog);
    done->setObjectName(u"doneButton"_s);
    dialog->layout()->addWidget(done);
    // The number passed to done() is what the task from run() returns.
    QObject::connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->done(7); });
    // Taken before the dialog runs, because the dialog is deleted after finishing and the plain
    // pointer cannot tell.
    QPointer<QDialog> guard(dialog);
    auto code = NorvoDialogs::run(dialog);
    ASSERT_EQ(NorvoDialogs::findOpen(u"customDialog"_s), dialog);
    done->click();
    EXPECT_EQ(TaskWait::wait(std::move(code), 10000), 7);
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST_F(SnackBar, ShowsOneMessageAtTheBottomAndANewOneReplacesIt)
{
    NorvoSnackBar::show(context, u"تم الحفظ"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(context), u"تم الحفظ"_s);
    NorvoSnackBar *bar = NorvoSnackBar::current(context);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), u"norvoSnackBar"_s);
    EXPECT_EQ(bar->parentWidget(), window.get());
    EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);

    NorvoSnackBar::show(context, u"تعذر التحميل: خطأ"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(context), u"تعذر التحميل: خطأ"_s);
    // Counted without waiting, so there must not be two bars even for a moment. The variable bar
    // still comes from the first message, so the checks below rely on the same widget being used
    // again.
    EXPECT_EQ(window->findChildren<NorvoSnackBar *>().size(), 1);

    // The bar must lie inside the window, end within its lowest 60 pixels and be centred to within
    // one pixel, which leaves room for rounding. In a window 700 high its bottom must be beyond
    // 640, and at 400 high beyond 340.
    const auto placed = [&] {
        const QRect g = bar->geometry();
        return window->rect().contains(g) && g.bottom() > window->height() - 60
               && qAbs(g.center().x() - window->rect().center().x()) <= 1;
    };
    EXPECT_TRUE(placed()) << bar->geometry().x() << "," << bar->geometry().y();
    // No events are processed before the next check, so the bar has to move during the resize
    // itself.
    window->resize(500, 400);
    EXPECT_TRUE(placed()) << "follows the window";
}

// In a form dialog a refusal shows above the buttons, which stay in reach.
TEST_F(SnackBar, InADialogItLeavesTheButtonsUncovered)
{
    QDialog *dialog = NorvoDialogs::create(context, u"قيمة القسط"_s, u"formDialog"_s);
    auto *field = new QLabel(u"قيمة القسط اليدوية"_s, dialog);
    dialog->layout()->addWidget(field);
    const NorvoWidgetKit::ConfirmRow row = NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"save"_s, u"cancel"_s);
    // QLayout has no addLayout, hence the cast. It is valid only as long as create() gives the
    // dialog a QBoxLayout.
    static_cast<QBoxLayout *>(dialog->layout())->addLayout(row.row);
    auto code = NorvoDialogs::run(dialog);
    // Lets the dialog settle its layout before the bar is placed, so the buttons have their final
    // positions.
    QCoreApplication::processEvents();
    NorvoSnackBar::showError(dialog, u"أدخل قيمة قسط صحيحة"_s);
    NorvoSnackBar *bar = NorvoSnackBar::current(dialog);
    ASSERT_NE(bar, nullptr);
    for (const QPushButton *button : {row.confirm, row.cancel}) {
        // A button's own position is relative to its parent, so it is mapped to the dialog before
        // being compared with the bar.
        const QRect at(button->mapTo(dialog, QPoint(0, 0)), button->size());
        EXPECT_FALSE(bar->geometry().intersects(at)) << button->objectName().toStdString();
    }
    EXPECT_TRUE(dialog->rect().contains(bar->geometry()));
    // Ends the dialog by hand so that its task completes before the window is torn down.
    dialog->done(QDialog::Rejected);
    TaskWait::wait(std::move(code), 10000);
}

TEST_F(SnackBar, HidesAfterItsDuration)
{
    // The short duration keeps the test quick. The text is read straight away, before the event
    // loop can run the timer that hides the bar.
    NorvoSnackBar::show(context, u"رسالة قصيرة"_s, 30);
    EXPECT_EQ(NorvoSnackBar::currentText(context), u"رسالة قصيرة"_s);
    EXPECT_TRUE(waitFor([&] { return NorvoSnackBar::current(context) == nullptr; }));
    // With no bar present the text is empty, so callers need no check for one first.
    EXPECT_EQ(NorvoSnackBar::currentText(context), QString());
}

TEST_F(BottomSheet, CompletesWithTheValueItsContentClosesWith)
{
    // Created without a parent because the sheet takes it in; its parent is then the panel
    // measured below.
    auto *content = new QPushButton(u"اختر"_s);
    content->setObjectName(u"pickButton"_s);
    // The sheet is looked up from the content at click time, since none exists yet when this is
    // connected.
    QObject::connect(content, &QPushButton::clicked, content,
                     [content] { NorvoBottomSheet::of(content)->close(u"picked"_s); });
    auto value = NorvoBottomSheet::show(context, content);
    QPointer<NorvoBottomSheet> sheet = NorvoBottomSheet::current(context);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content(), content);
    EXPECT_EQ(sheet->geometry(), window->rect());

    // The sheet must follow the window while its panel stays at most 640 wide, centred and resting
    // on the bottom edge. At a width of 1200, a panel of 640 leaves 280 on each side.
    window->resize(1200, 800);
    const QRect panel = content->parentWidget()->geometry();
    EXPECT_LE(panel.width(), 640);
    EXPECT_EQ(panel.bottom(), window->rect().bottom());
    EXPECT_LE(qAbs(panel.center().x() - window->rect().center().x()), 1);

    content->click();
    EXPECT_EQ(TaskWait::wait(std::move(value), 10000), u"picked"_s);
    EXPECT_TRUE(waitFor([&] { return sheet.isNull(); }));
}

TEST_F(BottomSheet, BackdropClickOrEscapeClosesItWithoutAValue)
{
    struct Case
    {
        const char *what;
        std::function<void(NorvoBottomSheet *)> dismiss;
    };
    // The point (10, 10) is certain to miss the panel: the window is 900 wide and the panel at
    // most 640, which leaves at least 130 on either side when centred.
    const Case cases[] = {
        {"backdrop click", [](NorvoBottomSheet *s) { pressAt(s, QPoint(10, 10)); }},
        {"Escape", [](NorvoBottomSheet *s) { sendKey(s, Qt::Key_Escape); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto value = NorvoBottomSheet::show(context, new QLabel(u"محتوى"_s));
        QPointer<NorvoBottomSheet> sheet = NorvoBottomSheet::current(context);
        ASSERT_NE(sheet, nullptr);
        c.dismiss(sheet);
        EXPECT_EQ(TaskWait::wait(std::move(value), 10000), QVariant());
        EXPECT_TRUE(waitFor([&] { return sheet.isNull(); }));
    }
}

TEST_F(BottomSheet, StaysOnBackdropClickWhenNotDismissible)
{
    auto *content = new QLabel(u"اختيار إلزامي"_s);
    // The last argument makes the sheet ignore both the backdrop and Escape, so only its content
    // can end it.
    auto value = NorvoBottomSheet::show(context, content, false);
    NorvoBottomSheet *sheet = NorvoBottomSheet::current(context);
    ASSERT_NE(sheet, nullptr);
    pressAt(sheet, QPoint(10, 10));
    sendKey(sheet, Qt::Key_Escape);
    ASSERT_EQ(NorvoBottomSheet::current(context), sheet);
    // Closing from the content still works and delivers its value, so a mandatory choice can be
    // completed.
    NorvoBottomSheet::of(content)->close(3);
    EXPECT_EQ(TaskWait::wait(std::move(value), 10000), 3);
}

TEST_F(BottomSheet, GivesNoValueWhenTheWindowGoesFirst)
{
    auto value = NorvoBottomSheet::show(context, new QLabel(u"محتوى"_s));
    ASSERT_NE(NorvoBottomSheet::current(context), nullptr);
    // This destroys the context and the sheet as well, so neither may be touched afterwards. The
    // pending task must still complete with an empty value rather than wait for a sheet that is
    // gone. TearDown resets the pointer again, which does nothing when it is already empty.
    window.reset();
    EXPECT_EQ(TaskWait::wait(std::move(value), 10000), QVariant());
}

} // namespace
