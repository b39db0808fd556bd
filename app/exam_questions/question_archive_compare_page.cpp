/*
 * Shows several exam periods next to each other so that their question pictures can be read
 * against one another. The page builds a summary card, a row of name chips and a row of panels
 * from one fixed list of periods, so the chip and the panel with the same index belong together.
 * The two rows scroll sideways independently of each other. A panel owns its pager and its
 * counter, and the pager's change signal leads straight to the panel's own counter. An event
 * filter on the panel row's viewport turns a new width into a new panel width, which is why that
 * scroll area must exist before the first fitting.
 */
#include "exam_questions/question_archive_compare_page.h"

#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/question_archive_pager.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kCompareName = u"questionArchiveCompare"_s;
const QString kPanelName = u"questionArchiveComparePanel"_s;
constexpr int kPanelGap = 12;

// A year inside an Arabic line keeps its order; none stays empty.
QString shownYear(const QVariantMap &period)
{
    const QString year = RecordText::of(period, u"academicYear"_s);
    return year.isEmpty() ? QString() : NorvoWidgetKit::leftToRightIsolate(year);
}

// A scroll area that moves sideways only, its content as tall as the area.
QScrollArea *sidewaysArea(QWidget *content, const QString &name, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    // Resizable content takes the viewport's height but is not squeezed below its minimum width;
    // the excess is what scrolls sideways.
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content paints nothing of its own: the page's ground shows through.
    area->viewport()->setBackgroundRole(QPalette::Window);
    area->viewport()->setAutoFillBackground(true);
    area->setWidget(content);
    return area;
}

// A label naming one panel: a calendar and "<exam> • <year>". Only a name: taps do nothing.
QWidget *periodLabel(const QVariantMap &period, int index)
{
    auto *chip = new QWidget;
    chip->setObjectName(u"questionArchiveCompareLabel"_s + QString::number(index));
    chip->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the border and rounding on the chip itself, so the icon and
    // text inside do not inherit a frame of their own.
    chip->setStyleSheet(u"#%1 { background: white; border: 1px solid #D6DEE8; border-radius: 14px; }"_s
                            .arg(chip->objectName()));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    auto *icon = new QLabel(chip);
    icon->setPixmap(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar).pixmap(16, 16));
    row->addWidget(icon);
    QString exam = RecordText::of(period, u"examLabel"_s).trimmed();
    if (exam.isEmpty())
        exam = u"امتحان"_s;
    // Without wrapping, a long exam name widens the chip and the row scrolls; wrapping would make
    // the chip taller than the fixed height of the row.
    QLabel *text = NorvoWidgetKit::label(exam + u" • "_s + shownYear(period), u"questionArchiveCompareLabelText"_s, chip);
    text->setWordWrap(false);
    text->setStyleSheet(u"color: #0C3152; font-weight: bold;"_s);
    row->addWidget(text);
    return chip;
}

} // namespace

// The periods stay constant for the life of the page, so the interface is built once here and a
// different choice needs a new page.
_QuestionArchiveComparePage::_QuestionArchiveComparePage(QList<QVariantMap> periods, QWidget *parent)
    : QWidget(parent), m_periods(std::move(periods))
{
    setObjectName(u"questionArchiveComparePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    buildUi();
}

_QuestionArchiveComparePage::~_QuestionArchiveComparePage() = default;

// The floor wins over the share on narrow views: 320 gives 281.6, rounded to 282 and raised to
// 300, while 400 gives 352 and 600 gives 528, cut to 420. Where the row of panels is wider than
// the view, it scrolls.
int _QuestionArchiveComparePage::panelWidth(int availableWidth)
{
    if (availableWidth >= 900)
        return 420;
    return std::clamp(int(std::lround(availableWidth * 0.88)), 300, 420);
}

void _QuestionArchiveComparePage::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(DovranePageBar::create(this, u"المقارنة بين الأسئلة"_s, kCompareName));

    QLabel *summary = NorvoWidgetKit::label(u"مقارنة "_s + QString::number(m_periods.size())
                                                + u" اختيارات • مرر أفقياً بين السنوات والفترات"_s,
                                            kCompareName + u"Summary"_s, nullptr);
    summary->setFont(NorvoWidgetKit::bold(summary->font()));
    summary->setStyleSheet(u"color: #0C3152;"_s);
    auto *header = new DovraneWatermarkCard(summary, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
    auto *headerBox = new QHBoxLayout;
    headerBox->setContentsMargins(12, 0, 12, 0);
    headerBox->addWidget(header);
    layout->addLayout(headerBox);

    auto *labels = new QWidget;
    auto *labelRow = new QHBoxLayout(labels);
    labelRow->setContentsMargins(12, 0, 12, 0);
    labelRow->setSpacing(8);
    for (qsizetype i = 0; i < m_periods.size(); ++i)
        labelRow->addWidget(periodLabel(m_periods.at(i), int(i)));
    // The stretch takes the spare width, so a few chips stay packed at the right edge instead of
    // spreading out.
    labelRow->addStretch(1);
    QScrollArea *labelsArea = sidewaysArea(labels, kCompareName + u"Labels"_s, this);
    // Measured only after the chips are in the row; an empty row would report little more than its
    // margins.
    labelsArea->setFixedHeight(labels->sizeHint().height() + 4);
    layout->addWidget(labelsArea);

    auto *panels = new QWidget;
    auto *panelRow = new QHBoxLayout(panels);
    panelRow->setContentsMargins(12, 0, 12, 12);
    panelRow->setSpacing(kPanelGap);
    for (qsizetype i = 0; i < m_periods.size(); ++i) {
        auto *panel = new _ComparisonPanel(m_periods.at(i), panels);
        panel->setObjectName(kPanelName + QString::number(i));
        panelRow->addWidget(panel);
        m_panels.append(panel);
    }
    panelRow->addStretch(1);
    m_panelsArea = sidewaysArea(panels, kCompareName + u"Panels"_s, this);
    // The viewport is watched rather than the page because its width is the space the panels
    // really have, and it is settled by the layout later than this call.
    m_panelsArea->viewport()->installEventFilter(this);
    layout->addWidget(m_panelsArea, 1);
    // Gives the panels a first width now; the viewport's resize events correct it once the page is
    // laid out.
    fitPanels();
}

bool _QuestionArchiveComparePage::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed and then passed on, so the scroll area still handles it. The
    // null check covers the time before the area is assigned.
    if (m_panelsArea && watched == m_panelsArea->viewport() && event->type() == QEvent::Resize)
        fitPanels();
    return QWidget::eventFilter(watched, event);
}

void _QuestionArchiveComparePage::fitPanels()
{
    // A horizontal scroll bar that comes or goes changes the viewport's height, not its width, so
    // the repeated call sets the same value and the fitting settles.
    const int width = panelWidth(m_panelsArea->viewport()->width());
    for (_ComparisonPanel *panel : std::as_const(m_panels))
        panel->setFixedWidth(width);
}

_ComparisonPanel::_ComparisonPanel(QVariantMap period, QWidget *parent)
    : QWidget(parent), m_period(std::move(period))
{
    // A QWidget subclass without its own paintEvent draws a style sheet background only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"_ComparisonPanel { background: white; border: 1px solid #E4EAF0; border-radius: 16px; }"_s);
    const QList<QVariantMap> images = ExamQuestionArchiveService::imagesOf(m_period);
    m_imageCount = int(images.size());

    // The heading band: "<year> • <exam>" and, with two or more pictures, the one shown.
    auto *band = new QWidget(this);
    band->setObjectName(kPanelName + u"Band"_s);
    band->setAttribute(Qt::WA_StyledBackground);
    band->setStyleSheet(u"#%1 { background: #EAF4FB; border-top-left-radius: 16px; border-top-right-radius: 16px; }"_s
                            .arg(band->objectName()));
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(12, 10, 12, 10);
    // The right-to-left mark keeps a line that opens with the year right to left.
    QLabel *heading = NorvoWidgetKit::label(u"\u200F"_s + shownYear(m_period) + u" • "_s
                                                + RecordText::of(m_period, u"examLabel"_s),
                                            kPanelName + u"Heading"_s, band);
    heading->setFont(NorvoWidgetKit::bold(heading->font()));
    heading->setStyleSheet(u"color: #0C3152;"_s);
    bandRow->addWidget(heading, 1);
    m_position = NorvoWidgetKit::label(QString(), kPanelName + u"Position"_s, band);
    m_position->setStyleSheet(u"color: #155FA0; font-weight: bold;"_s);
    // With a single picture a counter says nothing, so it stays hidden, though showIndex still
    // writes to it.
    m_position->setVisible(m_imageCount >= 2);
    bandRow->addWidget(m_position);

    auto *layout = new QVBoxLayout(this);
    // One pixel on each side keeps the band and the pager off the border that the panel draws
    // itself.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(band);
    if (images.isEmpty()) {
        QLabel *empty = NorvoWidgetKit::centredLabel(u"لا توجد صور"_s, kPanelName + u"Empty"_s, this);
        empty->setStyleSheet(u"color: #6B7A8C;"_s);
        layout->addWidget(empty, 1);
        // Leaves m_pager null and the index at 0, so callers of pager() must be ready for a null
        // result.
        return;
    }
    QStringList addresses;
    // One address per image in the same order, so the pager's index and m_imageCount refer to the
    // same list.
    for (const QVariantMap &image : images)
        addresses << RecordText::of(image, u"url"_s).trimmed();
    m_pager = new QuestionArchivePager(addresses, kPanelName, this);
    connect(m_pager, &QuestionArchivePager::currentChanged, this, &_ComparisonPanel::showIndex);
    layout->addWidget(m_pager, 1);
    // Writes the first counter text directly instead of relying on the pager to announce its
    // starting picture.
    showIndex(0);
}

// The pager is a child: it ends with the panel.
_ComparisonPanel::~_ComparisonPanel() = default;

// The index counts from 0 and the text from 1: index 2 of 5 pictures reads "3/5".
void _ComparisonPanel::showIndex(int index)
{
    m_current = index;
    m_position->setText(QString::number(index + 1) + u'/' + QString::number(m_imageCount));
}
