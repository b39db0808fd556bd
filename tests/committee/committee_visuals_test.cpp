// The committee visuals on the offscreen platform: the watermark's size at the window's width
// bounds, staggered reveals, controllers that run only while their screen is shown, ticks that
// repaint only what moves, and the hero card's text limits.
#include "ui_fixture.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_hero_card.h"
#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_pulse_icon.h"
#include "committee/exam_committee_reveal.h"
#include "ui/norvo_navigator.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Shows the committee widgets in a real window, lets their timers and paints run, and then reads
// back their geometry, counters and motion controllers. Nothing sleeps for a guessed time to reach
// a state: the tests call this helper, which pumps events until the condition holds and gives up
// with false after hangMs. The fixture owns the window, and through it the widgets placed inside.
// Its TearDown deletes them and then requires that no motion controller is still running, so each
// test also checks for leaks of that kind.
bool visualsWaitUntil(const std::function<bool()> &condition, int hangMs = 20000)
{
    QDeadlineTimer deadline(hangMs);
    while (!condition()) {
        // Looked at after the condition has failed, so a condition that already holds returns true
        // without handling events.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deleteLater requests pending, so they are delivered by hand.
        // Without this, a wait for a closed screen to disappear could run into its deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Counts its own paint events.
class VisualsPaintProbe : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    // Draws nothing, since the number of calls is what matters.
    void paintEvent(QPaintEvent *) override { ++paints; }
};

class CommitteeVisualsTest : public ::testing::Test
{
protected:
    // The order matters: the window takes its child widgets with it, the deferred deletions
    // follow, and the count is read last. Read earlier, it could include controllers that are
    // about to go.
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0) << "a controller outlived its screen";
    }

    // A window of the size holding the content alone, shown.
    void showInWindow(QWidget *content, QSize size)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the content is as wide as the window, which the watermark widths rely
        // on.
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout gives the content to the window as its parent, so tests create widgets with
        // plain new and do not delete them.
        layout->addWidget(content);
        window->resize(size);
        window->show();
        // A failed ASSERT returns from this helper and not from the calling test.
        ASSERT_TRUE(visualsWaitUntil([&] { return window->isVisible() && content->isVisible(); }));
    }

    // Declared before the window so that it is destroyed after it; members go in reverse order.
    AppLook look;
    std::unique_ptr<QWidget> window;
};

// --- The watermark

struct VisualsWatermarkCase
{
    int windowWidth;
    qreal side;
};

// Takes the parameter through WithParamInterface because the fixture already derives from Test,
// and so keeps its window and TearDown.
class CommitteeVisualsWatermark : public CommitteeVisualsTest, public ::testing::WithParamInterface<VisualsWatermarkCase> {};

TEST_P(CommitteeVisualsWatermark, IsASquareOfTheWindowsWidthWithinItsBoundsCentred)
{
    auto *background = new ExamCommitteeAnimatedBackground(new QWidget, 0.045);
    showInWindow(background, QSize(GetParam().windowWidth, 800));
    // The box is in the background's own coordinates, so its centre is compared with the centre of
    // that widget's rect.
    const QRectF box = background->emblemRect();
    EXPECT_DOUBLE_EQ(box.width(), GetParam().side);
    EXPECT_DOUBLE_EQ(box.height(), GetParam().side);
    EXPECT_EQ(box.center(), QRectF(background->rect()).center());
    EXPECT_DOUBLE_EQ(background->watermarkOpacity(), 0.045);
}

// At 500 the side is 390, a share of 0.78. The same share of 300 would be 234, so 240 shows the
// lower bound; of 1000 it would be 780, so 620 shows the upper one, and 1400 confirms that it
// holds.
INSTANTIATE_TEST_SUITE_P(Widths, CommitteeVisualsWatermark,
                         ::testing::Values(VisualsWatermarkCase{300, 240}, VisualsWatermarkCase{500, 390},
                                           VisualsWatermarkCase{1000, 620}, VisualsWatermarkCase{1400, 620}));

// --- Ticks

TEST_F(CommitteeVisualsTest, ABackgroundTickRepaintsTheBlobsAloneAndBuildsTheWatermarkOnce)
{
    // A probe in the lower right corner, where no blob ever reaches on a 1000 x 700 window.
    auto *content = new QWidget;
    // With see-through content, a change behind it must be repainted through the content as well,
    // so the probe would notice an update that reaches its corner.
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *probe = new VisualsPaintProbe(content);
    probe->setGeometry(820, 560, 160, 120);
    auto *background = new ExamCommitteeAnimatedBackground(content, 0.045);
    showInWindow(background, QSize(1000, 700));
    // The first paint and the first watermark build must be over before the counts are taken, or
    // they would pass for work done by a tick.
    ASSERT_TRUE(visualsWaitUntil([&] { return probe->paints > 0 && background->watermarkBuilds() > 0; }));
    ASSERT_TRUE(background->motion()->isRunning());

    probe->paints = 0;
    const int builds = background->watermarkBuilds();
    _GlowBlob *drifting = background->blobs().at(1);
    // Starts with the current place, so three entries mean that the blob has moved twice.
    QList<QPoint> places{drifting->pos()};
    ASSERT_TRUE(visualsWaitUntil([&] {
        if (drifting->pos() != places.last())
            places << drifting->pos();
        return places.size() >= 3;
    })) << "the blobs never moved";
    // Lets repaints still queued by the last move arrive before the probe is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(probe->paints, 0) << "the content was repainted away from the blobs";
    EXPECT_EQ(background->watermarkBuilds(), builds);
    EXPECT_EQ(builds, 1);
}

TEST_F(CommitteeVisualsTest, ASheenTickLeavesTheHerosFixedLayersAsBuilt)
{
    auto *hero = new ExamCommitteeHeroCard(u"لجنة الصفوف"_s, u"المستثمرون: "_s, 2);
    showInWindow(hero, QSize(700, 300));
    // The layers are first built some time after showing, so the baseline has to wait for a count
    // above zero.
    ASSERT_TRUE(visualsWaitUntil([&] { return hero->fixedLayerBuilds() > 0; }));
    const int builds = hero->fixedLayerBuilds();
    int ticks = 0;
    QObject::connect(hero->sheenMotion(), &ExamCommitteeMotion::tick, hero, [&ticks] { ++ticks; });
    // Twenty ticks give a layer rebuilt by the sheen ample chance to raise the count.
    ASSERT_TRUE(visualsWaitUntil([&] { return ticks >= 20; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(hero->fixedLayerBuilds(), builds);
}

// --- Reveals

TEST_F(CommitteeVisualsTest, AStaggeredRevealComesInAfterTheFirstAndEndsInFullView)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *firstChild = new QWidget, *laterChild = new QWidget;
    // The fixed height gives the shift a known size: 0.12 of 100 is 12 pixels.
    firstChild->setFixedHeight(100);
    laterChild->setFixedHeight(100);
    auto *first = new ExamCommitteeReveal(firstChild, 0);
    auto *later = new ExamCommitteeReveal(laterChild, 120);
    layout->addWidget(first);
    layout->addWidget(later);
    EXPECT_FALSE(first->isRevealed());
    EXPECT_DOUBLE_EQ(first->childOpacity(), 0.0);

    QStringList order;
    // Records the state of the later reveal at the moment the first one comes in, which the order
    // of the signals alone would not show.
    QObject::connect(first, &ExamCommitteeReveal::revealed, first, [&] {
        order << u"first"_s;
        if (!later->isRevealed())
            order << u"later still hidden"_s;
    });
    QObject::connect(later, &ExamCommitteeReveal::revealed, later, [&] { order << u"later"_s; });
    showInWindow(column, QSize(400, 400));
    auto *laterTimer = later->findChild<QTimer *>();
    ASSERT_NE(laterTimer, nullptr) << "the delay starts when the reveal is first shown";
    EXPECT_EQ(laterTimer->interval(), 120);
    // Read while the child still waits, because its final place is compared with this one at the
    // end.
    const int hiddenY = laterChild->y();
    EXPECT_FALSE(laterChild->isVisible()) << "while it waits only its place is kept";

    // Opacity and shift are both awaited, so neither is read halfway through the movement.
    ASSERT_TRUE(visualsWaitUntil([&] { return later->childOpacity() >= 1.0 && later->shift() <= 0.0; }));
    EXPECT_EQ(order, (QStringList{u"first"_s, u"later still hidden"_s, u"later"_s}));
    // Hidden, it stood 0.12 of its height lower than its place.
    EXPECT_EQ(hiddenY - laterChild->y(), 12);
    EXPECT_TRUE(laterChild->isVisible()) << "in full view the child paints itself";
    // A reveal runs once, so no controller may remain active after both have ended.
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0);
}

TEST_F(CommitteeVisualsTest, ClosingAScreenWhileItsRevealsWaitDoesNothingLater)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    // The guarded pointer turns null on deletion, which lets the test ask about the widget after
    // its window has gone.
    QPointer<ExamCommitteeReveal> waiting = new ExamCommitteeReveal(new QLabel(u"بطاقة"_s), 150);
    layout->addWidget(waiting);
    layout->addWidget(new ExamCommitteeReveal(new QLabel(u"بطاقة أخرى"_s), 300));
    showInWindow(column, QSize(400, 300));
    ASSERT_FALSE(waiting->isRevealed());
    window->close();
    window.reset();
    // Deleting the window deletes its children at once, so no event handling is needed before this
    // check.
    EXPECT_TRUE(waiting.isNull());
    // Past both delays: nothing fires into the closed screen.
    QDeadlineTimer past(400);
    // The wait just passes time, so its result is not used: 400 ms outlasts the longer delay of
    // 300, and events keep running so that a leftover timer could fire.
    visualsWaitUntil([&] { return past.hasExpired(); }, 2000);
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0);
}

// --- Controllers follow the screen

TEST_F(CommitteeVisualsTest, ControllersRunOnlyWhileTheirScreenIsShown)
{
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new NorvoNavigator;
    layout->addWidget(navigator);
    window->resize(900, 700);
    window->show();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *hero = new ExamCommitteeHeroCard(u"لجنة"_s, u"المستثمرون: "_s, 1);
    // The hero sits inside a reveal, so its sheen must follow the screen through one more layer of
    // widgets.
    column->addWidget(new ExamCommitteeReveal(hero, 0));
    auto *icon = new ExamCommitteePulseIcon(QIcon(), Qt::darkGreen, Qt::white, 48);
    column->addWidget(icon);
    auto *background = new ExamCommitteeAnimatedBackground(content, 0.045);
    QPointer<QWidget> screen(background);
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0) << "nothing runs before it is shown";
    navigator->push(background);
    // During a transition two screens can be visible together, so states are read once the
    // navigator is at rest.
    ASSERT_TRUE(visualsWaitUntil([&] { return !navigator->isAnimating(); }));
    ASSERT_TRUE(visualsWaitUntil([&] { return background->motion()->isRunning() && hero->sheenMotion()->isRunning()
                                              && icon->motion()->isRunning(); }));

    // Covered by another screen: everything stops.
    navigator->push(new QWidget);
    ASSERT_TRUE(visualsWaitUntil([&] { return !navigator->isAnimating(); }));
    // The count covers the controllers of all the widgets, while the next check names the hero's
    // sheen by itself.
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0);
    EXPECT_FALSE(hero->sheenMotion()->isRunning());

    // Back on top: the repeating ones run again; the entrance has had its turn.
    navigator->pop();
    ASSERT_TRUE(visualsWaitUntil([&] { return !navigator->isAnimating(); }));
    EXPECT_TRUE(background->motion()->isRunning());
    EXPECT_TRUE(icon->motion()->isRunning());
    // Coming back must not replay the entrance: it stays finished and the scale stays at its end
    // value of 1.
    EXPECT_TRUE(hero->entranceMotion()->isFinished());
    EXPECT_DOUBLE_EQ(hero->entranceScale(), 1.0);

    // Closed: the screen goes with its controllers.
    navigator->push(new QWidget);
    ASSERT_TRUE(visualsWaitUntil([&] { return !navigator->isAnimating(); }));
    // The predicate accepts no screen, so popping does not stop at the background. The replace
    // that follows swaps out what remains, after which the background must be gone.
    navigator->popUntil([](QWidget *) { return false; });
    navigator->replace(new QWidget);
    ASSERT_TRUE(visualsWaitUntil([&] { return screen.isNull() && !navigator->isAnimating(); }));
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0);
}

TEST_F(CommitteeVisualsTest, ThePulseStaysWithinItsBoundsAboutTheSquaresCentre)
{
    auto *icon = new ExamCommitteePulseIcon(QIcon(), Qt::darkGreen, Qt::white, 44);
    auto *holder = new QWidget;
    // Placed by hand without a layout, so that the icon gets exactly its size hint.
    icon->setParent(holder);
    icon->setGeometry(QRect(QPoint(10, 10), icon->sizeHint()));
    showInWindow(holder, QSize(300, 300));
    // Deliberately crossed start values: high minus low is -2 until a tick arrives, so the wait
    // cannot succeed on them, and the first tick replaces both.
    qreal low = 2, high = 0;
    QObject::connect(icon->motion(), &ExamCommitteeMotion::tick, icon, [&](qreal) {
        low = std::min(low, icon->scale());
        high = std::max(high, icon->scale());
    });
    // A swing above 0.05 shows that the scale really moves; a constant scale would satisfy the
    // bounds alone.
    ASSERT_TRUE(visualsWaitUntil([&] { return high - low > 0.05; }));
    EXPECT_GE(low, ExamCommitteePulseIcon::minScale);
    EXPECT_LE(high, ExamCommitteePulseIcon::maxScale);
    // Room for the largest square and its shadow on every side.
    const QRectF square = icon->squareRect();
    EXPECT_EQ(square.size(), QSizeF(44, 44));
    EXPECT_EQ(square.center(), QRectF(icon->rect()).center());
    // Scaling about the centre adds half of the extra width on each side. That half is taken off
    // the left margin, and at least 18 pixels must remain.
    EXPECT_GE(square.left() - 44 * (ExamCommitteePulseIcon::maxScale - 1) / 2, 18.0);
}

// --- The hero's text

TEST_F(CommitteeVisualsTest, ALongHeroTitleStopsAtTwoLinesWithAnEllipsisAndNoSchoolShowsZero)
{
    const QString longTitle = u"اللجنة الامتحانية العليا لمتابعة الخطط الشهرية والسنوية وتسليم الأسئلة في جميع مدارس المجموعة"_s;
    auto *hero = new ExamCommitteeHeroCard(longTitle, u"المستثمرون: "_s, 0);
    auto *shortHero = new ExamCommitteeHeroCard(u"لجنة"_s, u"المستثمرون: "_s, 3);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->addWidget(hero);
    layout->addWidget(shortHero);
    layout->addStretch(1);
    showInWindow(column, QSize(460, 700));
    // The lines are not there until the card has been laid out, so they are awaited before being
    // read.
    ASSERT_TRUE(visualsWaitUntil([&] { return !hero->titleLines().isEmpty(); }));

    const QStringList lines = hero->titleLines();
    // Stops the test if the count is wrong, as the first and last lines are used next.
    ASSERT_EQ(lines.size(), 2) << lines.join(u" | "_s).toStdString();
    // The font's own ellipsis, or three dots where it has none.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)) || lines.last().endsWith(u"..."_s)) << lines.last().toStdString();
    // The first line must be an unshortened beginning of the title; the ellipsis belongs to the
    // last line.
    EXPECT_TRUE(longTitle.startsWith(lines.first()));
    EXPECT_EQ(hero->schoolCountText(), u"0"_s);

    EXPECT_EQ(shortHero->titleLines(), QStringList{u"لجنة"_s});
    EXPECT_EQ(shortHero->schoolCountText(), u"3"_s);
    // The long title's card grows for its second line, and no further.
    EXPECT_GT(hero->height(), shortHero->height());
    // The label was passed with a trailing space, which the laid-out line no longer has.
    EXPECT_EQ(hero->subtitleLines(), QStringList{u"المستثمرون:"_s});
}

} // namespace
