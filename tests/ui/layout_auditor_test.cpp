// The layout check's eye: a control drawn without its whole text, or without any words, is found; one
// that shows them is not. Each case builds one small screen in a right-to-left window.
#include "layout_auditor.h"

#include "ui/norvo_widget_kit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLong = u"تصدير حسابات الطلاب PDF"_s;

struct AuditorCase
{
    const char *name;
    std::function<void(QWidget *screen)> build;
    QString problem; // a part of the one finding's problem; empty: no finding
};

void PrintTo(const AuditorCase &c, std::ostream *os) { *os << c.name; }

QPushButton *button(QWidget *screen, const QString &text)
{
    auto *made = new QPushButton(text, screen);
    made->move(10, 10);
    made->resize(made->sizeHint());
    return made;
}

QToolButton *iconButton(QWidget *screen)
{
    auto *made = new QToolButton(screen);
    made->setIcon(screen->style()->standardIcon(QStyle::SP_BrowserReload));
    made->setGeometry(10, 10, 38, 38);
    return made;
}

QLabel *label(QWidget *parent, const QString &text)
{
    auto *made = new QLabel(text, parent);
    made->move(10, 10);
    made->resize(made->sizeHint());
    return made;
}

// A list the height of the screen, scrolling up and down, with one row that holds the label.
QScrollArea *listWith(QWidget *screen, QLabel *row)
{
    auto *area = new QScrollArea(screen);
    area->setGeometry(0, 0, 400, 300);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(row);
    column->addStretch(1);
    area->setWidget(content);
    return area;
}

// A name of many words, far wider than the list, as users paste them.
QString longName()
{
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << u"عبدالرحمن"_s;
    return words.join(u""_s);
}

// A tile that takes taps, as the homes' tiles do: the hand over it, what it says in its labels.
QWidget *tile(QWidget *screen, QSize size)
{
    auto *made = new QWidget(screen);
    made->setCursor(Qt::PointingHandCursor);
    made->setGeometry(QRect(QPoint(10, 10), size));
    return made;
}

class LayoutAuditorCase : public ::testing::TestWithParam<AuditorCase> {};

TEST_P(LayoutAuditorCase, FindsWhatIsDrawnWithoutItsWords)
{
    const AuditorCase &c = GetParam();
    auto screen = std::make_unique<QWidget>();
    screen->setLayoutDirection(Qt::RightToLeft);
    screen->resize(400, 300);
    c.build(screen.get());
    screen->show();
    QCoreApplication::processEvents();

    LayoutAuditor inspector(u"screen"_s);
    inspector.inspect(screen.get());
    if (c.problem.isEmpty()) {
        EXPECT_TRUE(inspector.findings().isEmpty()) << inspector.report().toStdString();
        return;
    }
    ASSERT_EQ(inspector.findings().size(), 1) << inspector.report().toStdString();
    EXPECT_EQ(inspector.findings().first().screen, u"screen"_s);
    EXPECT_TRUE(inspector.findings().first().problem.contains(c.problem)) << inspector.report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, LayoutAuditorCase,
    ::testing::Values(
        AuditorCase{"button_at_its_size", [](QWidget *s) { button(s, kLong); }, {}},
        AuditorCase{"button_too_narrow", [](QWidget *s) { button(s, kLong)->setFixedWidth(60); },
                      u"text does not fit"_s},
        // A shortcut's ampersand is not drawn, and takes no room.
        AuditorCase{"button_with_a_shortcut_mark", [](QWidget *s) { button(s, u"&حفظ"_s); }, {}},
        AuditorCase{"icon_alone_with_a_tooltip", [](QWidget *s) { iconButton(s)->setToolTip(u"تحديث"_s); }, {}},
        AuditorCase{"icon_alone_without_words", [](QWidget *s) { iconButton(s); }, u"neither text nor tooltip"_s},
        AuditorCase{"icon_beside_words_too_narrow",
                      [](QWidget *s) {
                          QToolButton *made = iconButton(s);
                          made->setText(kLong);
                          made->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                      },
                      u"text does not fit"_s},
        AuditorCase{"icon_beside_words_at_its_size",
                      [](QWidget *s) {
                          QToolButton *made = iconButton(s);
                          made->setText(kLong);
                          made->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                          made->resize(made->sizeHint());
                      },
                      {}},
        AuditorCase{"label_at_its_size", [](QWidget *s) { label(s, kLong); }, {}},
        AuditorCase{"label_too_narrow", [](QWidget *s) { label(s, kLong)->setFixedWidth(50); },
                      u"text does not fit"_s},
        // A label too low for its letters: the last row of a grid drawn at half its height.
        AuditorCase{"label_too_low", [](QWidget *s) { label(s, kLong)->setFixedHeight(6); }, u"text does not fit"_s},
        AuditorCase{"label_wrapped_in_its_room",
                      [](QWidget *s) {
                          QLabel *made = label(s, kLong + u" "_s + kLong);
                          made->setWordWrap(true);
                          made->setFixedWidth(120);
                          made->setFixedHeight(made->heightForWidth(120));
                      },
                      {}},
        AuditorCase{"label_wrapped_a_line_too_low",
                      [](QWidget *s) {
                          QLabel *made = label(s, kLong + u" "_s + kLong);
                          made->setWordWrap(true);
                          made->setFixedWidth(120);
                          made->setFixedHeight(made->heightForWidth(120) - made->fontMetrics().lineSpacing());
                      },
                      u"text does not fit"_s},
        AuditorCase{"elided_without_a_tooltip",
                      [](QWidget *s) {
                          QLabel *made = label(s, QString());
                          made->setText(made->fontMetrics().elidedText(kLong, Qt::ElideRight, 60));
                      },
                      u"elided without the whole text"_s},
        AuditorCase{"elided_with_the_whole_text_in_a_tooltip",
                      [](QWidget *s) {
                          QLabel *made = label(s, QString());
                          made->setText(made->fontMetrics().elidedText(kLong, Qt::ElideRight, 60));
                          made->resize(made->sizeHint());
                          made->setToolTip(kLong);
                      },
                      {}},
        // The tile's label at its own size, its lower half outside the tile that holds it.
        AuditorCase{"label_cut_by_its_tile",
                      [](QWidget *s) {
                          QWidget *holder = tile(s, QSize(300, 40));
                          QLabel *made = label(holder, kLong);
                          made->move(10, 40 - made->height() / 2);
                      },
                      u"text cut by its parent"_s},
        // One row that will not shrink pushes the list wider than the window.
        AuditorCase{"list_pushed_wider_by_a_row",
                      [](QWidget *s) { listWith(s, new QLabel(kLong))->widget()->setMinimumWidth(900); },
                      u"content wider than the list"_s},
        AuditorCase{"list_with_a_long_name_cut_with_a_tooltip",
                      [](QWidget *s) { listWith(s, NorvoWidgetKit::nameLabel(longName(), u"name"_s, nullptr)); }, {}},
        AuditorCase{"tile_with_a_label", [](QWidget *s) { label(tile(s, QSize(300, 60)), kLong); }, {}},
        AuditorCase{"tile_without_words", [](QWidget *s) { tile(s, QSize(120, 60)); }, u"neither text nor tooltip"_s},
        // A drawn tile named by its tooltip, half outside the screen's part that holds it.
        AuditorCase{"named_tile_cut_by_its_parent",
                      [](QWidget *s) {
                          auto *part = new QWidget(s);
                          part->setGeometry(0, 0, 400, 100);
                          QWidget *made = tile(part, QSize(120, 60));
                          made->move(10, 70);
                          made->setToolTip(u"إعادة تهيئة النظام"_s);
                      },
                      u"cut by its parent"_s}),
    [](const ::testing::TestParamInfo<AuditorCase> &info) { return std::string(info.param.name); });

} // namespace
