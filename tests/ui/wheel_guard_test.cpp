// The wheel scrolls the page: a drop-down, spin box or slider passed over keeps its value unless it
// has the focus, and the turn goes to the scroll area around it.
#include "ui/norvo_wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One notch of the wheel over the middle of the widget; down when negative.
void turnWheel(QWidget *target, int angle)
{
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

class WheelGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NorvoWheelGuard::install();
        area = std::make_unique<QScrollArea>();
        area->resize(400, 300);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        combo = new QComboBox(page);
        combo->addItems({u"الرياضيات"_s, u"العلوم"_s, u"اللغة العربية"_s});
        combo->setCurrentIndex(1);
        spin = new QSpinBox(page);
        spin->setValue(5);
        slider = new QSlider(Qt::Horizontal, page);
        slider->setRange(0, 100);
        slider->setValue(50);
        for (QWidget *control : {static_cast<QWidget *>(combo), static_cast<QWidget *>(spin),
                                 static_cast<QWidget *>(slider)})
            column->addWidget(control);
        column->addSpacing(3000);
        area->setWidget(page);
        area->setWidgetResizable(true);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
        // The window hands its first control the focus as it shows: the cases start with none.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        ASSERT_FALSE(combo->hasFocus());
    }

    QScrollBar *bar() const { return area->verticalScrollBar(); }

    std::unique_ptr<QScrollArea> area;
    QComboBox *combo = nullptr;
    QSpinBox *spin = nullptr;
    QSlider *slider = nullptr;
};

TEST_F(WheelGuard, AnUnfocusedControlKeepsItsValueAndThePageScrolls)
{
    const struct
    {
        const char *name;
        QWidget *control;
        std::function<int()> value;
    } cases[] = {
        {"drop-down", combo, [this] { return combo->currentIndex(); }},
        {"spin box", spin, [this] { return spin->value(); }},
        {"slider", slider, [this] { return slider->value(); }},
    };
    for (const auto &c : cases) {
        // The wheel never gives these the focus.
        EXPECT_EQ(c.control->focusPolicy(), Qt::StrongFocus) << c.name;
        const int before = c.value();
        const int scrolled = bar()->value();
        turnWheel(c.control, -120);
        EXPECT_EQ(c.value(), before) << c.name;
        EXPECT_FALSE(c.control->hasFocus()) << c.name;
        EXPECT_GT(bar()->value(), scrolled) << c.name;
        bar()->setValue(0);
    }
    // The scroll bar itself still takes the wheel.
    turnWheel(bar(), -120);
    EXPECT_GT(bar()->value(), 0);
}

TEST_F(WheelGuard, AFocusedControlTakesTheWheel)
{
    combo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(combo->hasFocus());
    turnWheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(bar()->value(), 0);

    spin->setFocus(Qt::TabFocusReason);
    turnWheel(spin, 120);
    EXPECT_EQ(spin->value(), 6);
    // The drop-down, no longer focused, is passed over again.
    turnWheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_GT(bar()->value(), 0);
}

// A widget of its own that zooms with the wheel, as a map does.
class Zoomer : public QWidget
{
public:
    int turns = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++turns;
        event->accept();
    }
};

TEST_F(WheelGuard, AWidgetThatAsksForItTakesTheWheelOnlyOnceFocused)
{
    auto *zoomer = new Zoomer;
    zoomer->setFixedSize(200, 150);
    static_cast<QVBoxLayout *>(area->widget()->layout())->insertWidget(0, zoomer);
    NorvoWheelGuard::requireFocus(zoomer);
    QCoreApplication::processEvents(); // the layout shows its new widget
    ASSERT_TRUE(zoomer->isVisible());
    const int scrolled = bar()->value();

    turnWheel(zoomer, -120);
    EXPECT_EQ(zoomer->turns, 0);
    EXPECT_GT(bar()->value(), scrolled);

    // A click gives it the focus (a posted click reaches no focus handling offscreen).
    EXPECT_EQ(zoomer->focusPolicy(), Qt::ClickFocus);
    zoomer->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(zoomer->hasFocus());
    const int after = bar()->value();
    turnWheel(zoomer, -120);
    EXPECT_EQ(zoomer->turns, 1);
    EXPECT_EQ(bar()->value(), after);
}

} // namespace
