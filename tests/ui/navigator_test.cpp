// The page stack: order, visibility, results, the back action and the page transition.
#include "task_wait.h"
#include "ui/norvo_fade_effect.h"
#include "ui/norvo_navigator.h"
#include "wait_for.h"
#include "widget_input.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {


// The widget has no parent at first; the navigator takes it over when it is pushed. The object
// name lets popUntil tell pages apart.
QWidget *page(const QString &name)
{
    auto *widget = new QWidget;
    widget->setObjectName(name);
    return widget;
}

// Sends the press straight to the target, without a release. Qt passes a mouse press that the
// widget does not accept on to its parents, which is how a press on a label can reach the
// navigator.
void sendBackButton(QWidget *target)
{
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::BackButton, Qt::BackButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Gives each test a fresh, visible navigator of 800 by 600. Stack changes such as depth() and
// top() are checked right after a call, while anything that depends on the transition, such as
// hiding or deleting a page, is awaited with settled() or waitFor().
class Navigator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        navigator = std::make_unique<NorvoNavigator>();
        navigator->resize(800, 600);
        navigator->show();
    }

    void TearDown() override
    {
        navigator.reset();
        // Pages waiting for a deferred delete are removed here, so they do not linger into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns false when the wait runs out, so callers have to check it.
    bool settled() { return waitFor([this] { return !navigator->isAnimating(); }); }

    // Pushes pages named after the texts and waits for their transitions.
    QList<QPointer<QWidget>> pushAll(const QStringList &names)
    {
        // QPointer turns null when its widget is deleted, which is how the tests see that a popped
        // page is really gone.
        QList<QPointer<QWidget>> pages;
        for (const QString &name : names) {
            pages << page(name);
            navigator->push(pages.last());
        }
        // Waits once after the last push, so with several names the later pages are pushed while
        // earlier transitions may still be running.
        EXPECT_TRUE(settled());
        return pages;
    }

    // Held by pointer so that a test can destroy the navigator halfway, as the last one does.
    std::unique_ptr<NorvoNavigator> navigator;
};

TEST_F(Navigator, ShowsOnlyTheTopPageAndDeletesPoppedPages)
{
    const auto pages = pushAll({u"a"_s, u"b"_s, u"c"_s});
    // Stops the test here if the stack is wrong, since the checks below rely on three pages.
    ASSERT_EQ(navigator->depth(), 3);
    EXPECT_EQ(navigator->top(), pages[2]);
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    EXPECT_EQ(pages[2]->geometry(), navigator->rect());

    EXPECT_TRUE(navigator->pop());
    // Depth and top change at once with pop(), while the popped widget lives on until its
    // transition is over.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->top(), pages[1]);
    EXPECT_TRUE(pages[1]->isVisible());
    ASSERT_TRUE(waitFor([&] { return pages[2].isNull(); }));
    EXPECT_FALSE(navigator->isAnimating());
    EXPECT_FALSE(pages[0]->isVisible());

    EXPECT_TRUE(navigator->pop());
    ASSERT_TRUE(waitFor([&] { return pages[1].isNull(); }));
    EXPECT_FALSE(navigator->pop()) << "the first page stays";
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(pages[0]->isVisible());
}

TEST_F(Navigator, PushedPageSlidesAndFadesInThenRests)
{
    const auto pages = pushAll({u"a"_s});
    QPointer<QWidget> next = page(u"b"_s);
    navigator->push(next);
    // Checked before any event is processed, so the page is still at its starting point: shifted
    // to the side and partly transparent.
    EXPECT_GT(next->x(), 0);
    auto *effect = qobject_cast<NorvoFadeEffect *>(next->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->opacity(), 1.0);
    EXPECT_TRUE(pages[0]->isVisible()) << "the page below shows through while the new one comes in";

    ASSERT_TRUE(settled());
    EXPECT_EQ(next->pos(), QPoint(0, 0));
    // The fade effect is taken off once the page rests, so a resting page is drawn without it.
    EXPECT_EQ(next->graphicsEffect(), nullptr);
    EXPECT_FALSE(pages[0]->isVisible());

    // Popping plays it backwards: the page moves aside while the one below is already shown.
    navigator->pop();
    EXPECT_TRUE(pages[0]->isVisible());
    // Ends on either outcome, the page moving or the page being deleted. The next assertion tells
    // them apart, so a pop that skips the animation fails there.
    ASSERT_TRUE(waitFor([&] { return next.isNull() || next->x() > 0; }));
    ASSERT_FALSE(next.isNull()) << "deleted before it left";
    ASSERT_TRUE(waitFor([&] { return next.isNull(); }));
}

// Each case ends the second page in another way, and the task must finish every time, with the
// value if one was given and an invalid QVariant otherwise.
TEST_F(Navigator, PushForResultCompletesOnceWhateverEndsThePage)
{
    struct Case
    {
        const char *what;
        std::function<void(NorvoNavigator &, QWidget *page)> end;
        QVariant expected;
        // Most cases fall back to the first page, hence 1. Replacing leaves the first page plus
        // the new one, hence 2.
        int depthAfter = 1;
    };
    const Case cases[] = {
        {"popped with a value", [](NorvoNavigator &n, QWidget *) { n.pop(42); }, 42},
        {"popped without a value", [](NorvoNavigator &n, QWidget *) { n.pop(); }, QVariant()},
        {"popped by the back key", [](NorvoNavigator &, QWidget *p) { sendKey(p, Qt::Key_Escape); }, QVariant()},
        {"popped from inside", [](NorvoNavigator &n, QWidget *p) { n.popPage(p->findChild<QLabel *>(), u"x"_s); },
         u"x"_s},
        {"replaced", [](NorvoNavigator &n, QWidget *) { n.replace(page(u"other"_s)); }, QVariant(), 2},
        {"deleted by someone else", [](NorvoNavigator &, QWidget *p) { delete p; }, QVariant()},
        {"navigator destroyed", [](NorvoNavigator &n, QWidget *) { delete &n; }, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Not the fixture's navigator and not a smart pointer, because one case deletes it. The
        // guard then shows whether it still exists.
        auto *nav = new NorvoNavigator;
        QPointer<NorvoNavigator> guard(nav);
        nav->resize(400, 300);
        nav->show();
        nav->push(page(u"first"_s));
        QPointer<QWidget> second = page(u"second"_s);
        // Gives the case that pops from inside a widget within the page, so popPage has to find
        // the page that contains it.
        new QLabel(u"في الصفحة"_s, second);
        auto result = nav->pushForResult(second);
        // Runs directly after the push, with no wait for the transition, so the result must also
        // arrive when a page ends while it is still coming in.
        c.end(*nav, second);
        const QVariant value = TaskWait::wait(std::move(result), 10000);
        EXPECT_EQ(value, c.expected);
        EXPECT_TRUE(waitFor([&] { return second.isNull(); }));
        // Skipped when the case destroyed the navigator; otherwise the stack is checked and the
        // navigator deleted by hand.
        if (guard) {
            EXPECT_EQ(guard->depth(), c.depthAfter);
            EXPECT_TRUE(guard->top()->isVisible());
            delete guard.data();
        }
    }
}

TEST_F(Navigator, PopUntilStopsAtTheFirstPageThatMatches)
{
    const auto pages = pushAll({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    auto waitTop = navigator->pushForResult(page(u"e"_s));
    // With a to e on the stack, e, d and c go and b stays on top, giving a depth of 2. The
    // matching page itself is kept.
    navigator->popUntil([](QWidget *p) { return p->objectName() == u"b"_s; });
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->top(), pages[1]);
    EXPECT_TRUE(pages[1]->isVisible());
    // A page removed by popUntil still completes its result, without a value.
    EXPECT_EQ(TaskWait::wait(std::move(waitTop), 10000), QVariant());
    EXPECT_TRUE(waitFor([&] { return pages[2].isNull() && pages[3].isNull() && !navigator->isAnimating(); }));

    navigator->popToFirst();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->top(), pages[0]);
    EXPECT_TRUE(waitFor([&] { return pages[1].isNull(); }));
}

TEST_F(Navigator, BackActionPopsTheTopPage)
{
    struct Case
    {
        const char *what;
        std::function<void(QWidget *)> back;
    };
    const Case cases[] = {
        {"Escape", [](QWidget *w) { sendKey(w, Qt::Key_Escape); }},
        {"Alt+Left", [](QWidget *w) { sendKey(w, Qt::Key_Left, Qt::AltModifier); }},
        {"mouse back button", [](QWidget *w) { sendBackButton(w); }},
    };
    // One page stays underneath for all cases, so every back action has something to return to and
    // depth comes back to 1.
    pushAll({u"a"_s});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> top = page(u"top"_s);
        auto *label = new QLabel(u"نص"_s, top);
        navigator->push(top);
        ASSERT_TRUE(settled());
        c.back(label); // from a control inside the page, as the user's focus would be
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_TRUE(waitFor([&] { return top.isNull(); }));
    }
}

TEST_F(Navigator, BlockingPopScopeKeepsThePageAndIsTold)
{
    const auto pages = pushAll({u"a"_s});
    auto *content = new QLabel(u"محتوى"_s);
    // The scope is itself the page that gets pushed and wraps the content; false makes it refuse
    // the back action.
    auto *scope = new NorvoPopScope(content, false);
    QList<bool> told;
    QObject::connect(scope, &NorvoPopScope::popAttempted, [&](bool didPop) { told << didPop; });
    QPointer<QWidget> guarded = scope;
    navigator->push(scope);
    ASSERT_TRUE(settled());

    sendKey(content, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->top(), scope);
    // A refused attempt is reported as false, and the page stays on top.
    EXPECT_EQ(told, QList<bool>{false});

    // The scope is for the back action only: popping in code still works, and a scope that allows
    // popping hears that the page went.
    scope->setCanPop(true);
    // maybePop() asks the scope first. Now that it allows popping, the page goes and the signal
    // reports true, so the list reads false, true.
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_EQ(told, (QList<bool>{false, true}));
    EXPECT_TRUE(waitFor([&] { return guarded.isNull(); }));
}

TEST_F(Navigator, BackAtTheFirstPageOnlyTellsABlockingScope)
{
    // Without a scope nothing happens at all.
    const auto pages = pushAll({u"home"_s});
    sendKey(pages[0], Qt::Key_Escape);
    // Returns false because nothing was popped, and the single page has to stay visible and
    // undeleted.
    EXPECT_FALSE(navigator->maybePop());
    ASSERT_TRUE(waitFor([&] { return !navigator->isAnimating(); }));
    EXPECT_EQ(navigator->depth(), 1);
    ASSERT_FALSE(pages[0].isNull());
    EXPECT_TRUE(pages[0]->isVisible());

    // A home wrapped in a blocking scope hears the attempt (that is how leaving is confirmed).
    auto *home = new NorvoPopScope(new QLabel(u"الرئيسية"_s), false);
    int blocked = 0;
    // Counts just the refusals: a report of true adds 0.
    QObject::connect(home, &NorvoPopScope::popAttempted, [&](bool didPop) { blocked += didPop ? 0 : 1; });
    navigator->replace(home);
    ASSERT_TRUE(settled());
    sendKey(home->child(), Qt::Key_Escape);
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(navigator->top(), home);

    // A hidden scope does not block.
    auto *inner = new NorvoPopScope(new QLabel(u"مخفي"_s), false, home);
    inner->hide();
    // The hidden scope inside home changes nothing: home still refuses, so its count goes from 1
    // to 2.
    sendKey(home->child(), Qt::Key_Escape);
    EXPECT_EQ(blocked, 2);
}

TEST_F(Navigator, OfFindsTheNearestNavigatorElseTheAppOne)
{
    pushAll({u"a"_s});
    auto *inner = new QLabel(u"نص"_s, navigator->top());
    // The label's parent is a page of the navigator, so walking up its parents finds it without
    // the app-wide key.
    EXPECT_EQ(NorvoNavigator::of(inner), navigator.get());

    QWidget loose;
    EXPECT_EQ(NorvoNavigator::of(&loose), nullptr);
    // key() gives access to the stored pointer itself. Widgets outside any navigator fall back to
    // it, and norvoNavigatorKey() reads the same value.
    NorvoAppNavigator::key() = navigator.get();
    EXPECT_EQ(NorvoNavigator::of(&loose), navigator.get());
    EXPECT_EQ(norvoNavigatorKey(), navigator.get());
    navigator.reset();
    EXPECT_EQ(NorvoNavigator::of(&loose), nullptr) << "the key does not outlive the navigator";
}

} // namespace
