/*
 * Draws a rounded gradient panel and lays a leading element and a column of texts over it. The
 * name and the description use a label that wraps and cuts its own text; one line-breaking routine
 * serves its height, its painting and the text reported as shown, so the three agree at a given
 * width. The description label is made only once there is something to say. On each resize the
 * watermark is fitted to the panel again and clipped to its corners.
 */
#include "widgets/dovrane_role_header.h"

#include "ui/norvo_shadow_effect.h"
#include "widgets/dovrane_icon_badge.h"
#include "dovrane_theme.h"
#include "widgets/dovrane_watermark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kHeaderDarkNavy = 0xFF0B2E4F;
constexpr QRgb kHeaderBlue = 0xFF155FA0;
constexpr QRgb kPaleGold = 0xFFF4DFA0;
const QString kEllipsis = u"\u2026"_s;

// Takes a size in pixels. setPixelSize accepts whole numbers only, so a fractional size is set in
// points at 96 pixels to 72 points: 12.5 pixels become 9.375 points.
QFont brandFont(qreal pixels, QFont::Weight weight)
{
    QFont font(DovraneTheme::fontFamily());
    if (pixels == std::floor(pixels))
        font.setPixelSize(int(pixels));
    else
        font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

// A label that wraps to at most maxLines lines and cuts the last one with "…". QLabel itself
// cannot elide wrapped text.
class ElidedLabel : public QLabel
{
public:
    // maxLines must be at least 1, since the cutting step looks up the last allowed line by index.
    ElidedLabel(const QString &text, int maxLines, QWidget *parent = nullptr)
        : QLabel(text, parent), m_maxLines(maxLines)
    {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // The lines drawn at width w, the last one cut when the text needs more than maxLines.
    QStringList linesFor(qreal w) const
    {
        const QString full = text();
        if (full.isEmpty() || w <= 0)
            return {};
        QTextLayout layout(full, font());
        QTextOption option;
        // Breaks between words where it can, and inside a word that is wider than the line by
        // itself.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        // Start and length of each laid-out line within the full text. All lines are laid out,
        // also those beyond the limit, because their number tells whether a cut is needed.
        QList<QPair<int, int>> spans;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(w);
            spans.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();

        QStringList lines;
        for (int i = 0; i < spans.size() && i < m_maxLines; ++i)
            lines << full.mid(spans[i].first, spans[i].second);
        if (spans.size() > m_maxLines) {
            // The rest of the text from the last shown line on, shortened until it fits with "…".
            const QString rest = full.mid(spans[m_maxLines - 1].first);
            const QFontMetricsF metrics(font());
            // Starts from the length of the last shown line and drops one character a round. For a
            // line of 10 characters it tries 10 with the ellipsis, then 9, and so on; it stops at
            // one character with the ellipsis even if that is still wider than w.
            int keep = int(lines.last().size());
            QString cut;
            do {
                cut = rest.left(keep).trimmed() + kEllipsis;
                --keep;
            } while (keep > 0 && metrics.horizontalAdvance(cut) > w);
            lines.last() = cut;
        }
        // Wrapping leaves the space at the break on the line, which would push centred or
        // right-aligned text off its place. The cut line was trimmed before its ellipsis went on.
        for (QString &line : lines)
            if (!line.endsWith(kEllipsis))
                line = line.trimmed();
        return lines;
    }

    QString shownText() const { return linesFor(contentsRect().width()).join(u'\n'); }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int w) const override
    {
        // An empty text has no lines but still takes the height of one.
        const int lines = std::max<int>(1, int(linesFor(w - contentsMargins().left() - contentsMargins().right()).size()));
        const QMargins m = contentsMargins();
        return int(std::ceil(lines * QFontMetricsF(font()).lineSpacing())) + m.top() + m.bottom();
    }

    QSize sizeHint() const override
    {
        // The two extra pixels leave room for rounding, so that a text given its preferred width
        // stays on one line.
        const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2;
        return QSize(w, heightForWidth(w));
    }

    // About four characters by one line: a layout may squeeze the label far below its full text,
    // and the wrapping and cutting then take over.
    QSize minimumSizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(int(metrics.averageCharWidth() * 4), int(std::ceil(metrics.lineSpacing())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRectF area = contentsRect();
        // Resolves the alignment against the label's direction: AlignLeft in a right-to-left label
        // is drawn at the right.
        const Qt::Alignment horizontal =
            QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
        const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
        qreal y = area.top();
        // Breaks the text again at the painted width and steps by the same line spacing that
        // heightForWidth counts with, so the lines fit the height reserved for them.
        for (const QString &line : linesFor(area.width())) {
            painter.drawText(QRectF(area.left(), y, area.width(), lineHeight),
                             horizontal | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    }

private:
    const int m_maxLines;
};

// The default leading element: a 58 x 58 translucent white box holding the icon in white.
class IconBox : public QWidget
{
public:
    IconBox(QIcon icon, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)) { setFixedSize(58, 58); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset keeps the one-pixel outline inside the widget: centred on 0.5 and
        // 57.5, it covers 0 to 58.
        box.addRoundedRect(QRectF(0.5, 0.5, 57, 57), 20, 20);
        painter.fillPath(box, QColor(255, 255, 255, qRound(255 * 0.12)));
        painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.18)), 1));
        painter.drawPath(box);
        // Rendered for the screen's pixel ratio so that it stays sharp. A 30-pixel glyph in the
        // 58-pixel box starts at (58 - 30) / 2 = 14.
        const QPixmap glyph = DovraneIconBadge::tintedPixmap(m_icon, QSizeF(30, 30), Qt::white, devicePixelRatioF());
        if (!glyph.isNull())
            painter.drawPixmap(QPointF(14, 14), glyph);
    }

private:
    const QIcon m_icon;
};

// Goes through the palette because ElidedLabel paints itself with the WindowText colour; a plain
// QLabel uses the same role.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

DovraneRoleHeader::DovraneRoleHeader(QString name, QString roleTitle, QString description, QIcon icon,
                                     QWidget *leading, QWidget *parent)
    : QWidget(parent),
      m_name(std::move(name)),
      m_roleTitle(std::move(roleTitle)),
      m_description(std::move(description)),
      m_icon(std::move(icon)),
      m_leading(leading)
{
    setObjectName(u"roleHeader"_s);
    // paintEvent fills only the rounded shape, so the corners must keep showing what lies behind
    // the header.
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    // First child, so it lies under the row.
    m_watermark = new DovraneWatermark(0.075, 190, Qt::AlignBottom | Qt::AlignLeft, this);
    m_watermark->setObjectName(u"roleHeaderWatermark"_s);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    if (m_leading) {
        m_leading->setParent(this);
        row->addWidget(m_leading, 0, Qt::AlignVCenter);
    } else {
        auto *box = new IconBox(m_icon, this);
        box->setObjectName(u"roleHeaderIconBox"_s);
        row->addWidget(box, 0, Qt::AlignVCenter);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *nameLabel = new ElidedLabel(u"أهلاً "_s + m_name, 2, this);
    nameLabel->setObjectName(u"roleHeaderName"_s);
    nameLabel->setFont(brandFont(21, QFont::Black));
    setTextColour(nameLabel, Qt::white);
    m_nameLabel = nameLabel;
    column->addWidget(nameLabel);

    auto *roleLabel = new QLabel(m_roleTitle, this);
    roleLabel->setObjectName(u"roleHeaderRoleTitle"_s);
    roleLabel->setFont(brandFont(13, QFont::Bold));
    setTextColour(roleLabel, QColor::fromRgba(kPaleGold));
    column->addWidget(roleLabel);

    // Must be set before setDescription, which adds the description label to this column.
    m_texts = column;
    setDescription(m_description);
    row->addLayout(column, 1);

    setGraphicsEffect(new NorvoShadowEffect(24, QPointF(0, 8), QColor(0x0B, 0x2E, 0x4F, 46), radius, this));
}

// A given previous header must already be in the column, since the new one takes over its slot
// there.
void DovraneRoleHeader::takePlaceOf(QWidget *previous, QVBoxLayout *column)
{
    if (!previous) {
        column->insertWidget(0, this);
        return;
    }
    column->replaceWidget(previous, this);
    // deleteLater acts only once control is back in the event loop; until then the old header
    // would still be visible over the page.
    previous->hide();
    previous->deleteLater();
}

// The first text that is not blank creates the label. After that the label is kept and only
// refilled, and a blank text hides it, which also frees its place in the column. Blank text
// without a label creates nothing.
void DovraneRoleHeader::setDescription(const QString &description)
{
    m_description = description;
    const bool blank = description.trimmed().isEmpty();
    if (!m_descriptionLabel && !blank) {
        auto *descriptionLabel = new ElidedLabel(description, 2, this);
        descriptionLabel->setObjectName(u"roleHeaderDescription"_s);
        descriptionLabel->setFont(brandFont(12.5, QFont::Normal));
        setTextColour(descriptionLabel, QColor(255, 255, 255, qRound(255 * 0.78)));
        m_descriptionLabel = descriptionLabel;
        m_texts->addWidget(descriptionLabel);
    } else if (m_descriptionLabel) {
        m_descriptionLabel->setText(description);
        m_descriptionLabel->setVisible(!blank);
    }
}

// The cast holds because the constructor stores only an ElidedLabel in this field; the description
// label is likewise made only as one.
QString DovraneRoleHeader::shownName() const
{
    return static_cast<const ElidedLabel *>(m_nameLabel)->shownText();
}

QString DovraneRoleHeader::shownDescription() const
{
    return m_descriptionLabel ? static_cast<const ElidedLabel *>(m_descriptionLabel)->shownText() : QString();
}

void DovraneRoleHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_watermark->setGeometry(rect());
    // Keeps the emblem inside the rounded corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // The mask is in the watermark's own coordinates; the header's shape can be used as it is
    // because the watermark has just been given the header's full rectangle.
    m_watermark->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m_watermark->lower();
}

// Runs before the children paint, so the watermark and the texts land on top of the gradient.
void DovraneRoleHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QLinearGradient gradient(box.topRight(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgba(kHeaderDarkNavy));
    gradient.setColorAt(1, QColor::fromRgba(kHeaderBlue));
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, gradient);
}
