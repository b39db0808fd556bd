/*
 * Lays out students' result cards as a PDF, two to a landscape page, showing the results either
 * before or after the committee's decision. buildPdf pairs the cards and gives the document a
 * drawing callback per page, and cardsDrawCard then paints one card from the outside in: frame,
 * watermark, header, info box, result box and marks table. The header and info helpers return the
 * height they used, which moves the next block down, while the result box is anchored at the foot
 * and reports its height so the table knows where to stop. The afterDecision flag is passed down
 * unchanged, so the result word, its colours and the finals on a card come from the same side of
 * the decision.
 */
#include "exam_results/exam_result_cards_pdf_service.h"

#include "exam_results/exam_grade_values.h"

#include "pdf/pdf_arabic.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_table_layout.h"
#include "pdf/pdf_text_block.h"
#include "widgets/dovrane_watermark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QColor kCardsNavy(0x0B, 0x2E, 0x4F);
const QColor kCardsGold(0xC0, 0x9A, 0x3E);
const QColor kCardsFrame(0xC9, 0xA4, 0x52);
const QColor kCardsDivider(0xCF, 0xD8, 0xE3);
// This fill and kCardsNavy also colour the result box of a card without a verdict, so changing
// either one alters more than the info box or the titles.
const QColor kCardsInfoFill(0xF4, 0xF7, 0xFB);
const QColor kCardsInfoBorder(0xDD, 0xE4, 0xEC);
const QColor kCardsTableLine(0xBC, 0xC8, 0xD5);
const QColor kCardsFailFill(0xFF, 0xF2, 0xF2);
const QColor kCardsPassFill(0xF0, 0xF8, 0xF3);
const QColor kCardsFailText(0xB4, 0x23, 0x18);
const QColor kCardsPassText(0x14, 0x6C, 0x32);
const QColor kCardsStruck(0xF4, 0x43, 0x36);
const QColor kCardsArrow(0x42, 0x42, 0x42);
const QColor kCardsRaised(0x16, 0x7A, 0x3F);

constexpr double kCardsPageMargin = 16;
constexpr double kCardsHalfGap = 7;
constexpr double kCardsDividerWidth = 0.55;
constexpr double kCardsLogoSide = 48;
constexpr double kCardsWatermarkSide = 180;
constexpr double kCardsInfoLabelWidth = 65;

// "-" stands for a mark that is not there.
QString cardsNumber(const std::optional<int> &value)
{
    return value ? QString::number(*value) : u"-"_s;
}

// These words must stay equal to ExamGradeValues::kSupplementary and kFailed, as the match is on
// the exact text. A failing word that is not listed here would be printed in the passing colours.
bool cardsIsFailing(const QString &label)
{
    return label == u"مكمل"_s || label == u"راسب"_s;
}

// Both the word and the colours of the result box derive from this choice, so a card passed by
// decision is green after it and can still be red before it.
QString cardsResultLabel(const ExamResultCardData &card, bool afterDecision)
{
    return afterDecision ? card.result : card.originalResult;
}

// The subjects the decision raised, as "name +points".
QStringList cardsRaisedSubjects(const ExamResultCardData &card)
{
    QStringList raised;
    for (const ExamResultSubjectRow &row : card.subjects) {
        // A row flagged as decided but with no points is left out, so the list never shows "+0". A
        // subject raised from 46 to 50 with 4 points is listed as its name followed by "+4".
        if (row.decisionApplied && row.decisionPointsApplied >= 1)
            raised << row.subjectName + u" +"_s + QString::number(row.decisionPointsApplied);
    }
    return raised;
}

// Fills a rounded box and strokes its border when there is one. A border width of 0 gives a plain
// fill, and the border colour is then not used.
void cardsRoundedBox(QPainter &painter, const QRectF &box, double radius, const QColor &fill, const QColor &border,
                     double borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // A stroke is centred on its path, so the path is drawn in by half the border to keep the line
    // inside the box. With the card frame's 1.15 that is 0.575 on each side.
    const double half = borderWidth / 2;
    path.addRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
    painter.fillPath(path, fill);
    if (borderWidth > 0)
        painter.strokePath(path, QPen(border, borderWidth));
    painter.restore();
}

// The block is measured against the painter's own device, so the heights used for placing it agree
// with what is drawn there.
NorvoPdfTextBlock cardsText(const NorvoPdfSpans &spans, Qt::Alignment alignment, double width, QPainter &painter)
{
    return NorvoPdfTextBlock(spans, alignment, Qt::RightToLeft, width, painter.device());
}

// The last column: the final before the decision, or after it with the raised one beside the
// struck-through original, read left to right.
NorvoPdfCell cardsFinalCell(const ExamResultSubjectRow &row, bool afterDecision)
{
    // Before the decision a row without a stored original falls back to its final. An original of
    // 45 raised to 50 prints 45, while a row holding just a final of 62 prints 62.
    if (!afterDecision)
        return NorvoPdfCell(cardsNumber(row.originalFinalAverage ? row.originalFinalAverage : row.finalAverage));
    if (!row.decisionApplied)
        return NorvoPdfCell(cardsNumber(row.finalAverage));
    // U+2066 opens a left-to-right isolate and U+2069 at the end closes it. Without the pair, the
    // right-to-left cell could reorder the numbers around the arrow, and "45 > 50" would read as a
    // drop. Both characters are needed, so keep them as the first and last spans.
    NorvoPdfSpans spans{{QString(QChar(0x2066)), NorvoPdfTextStyle::regular(6.5)}};
    // A decided row whose original is missing shows just the raised final, with no arrow and
    // nothing struck through.
    if (row.originalFinalAverage) {
        NorvoPdfTextStyle struck = NorvoPdfTextStyle::regular(6.5, kCardsStruck);
        struck.strikeOut = true;
        spans.append({QString::number(*row.originalFinalAverage), struck});
        spans.append({u"  >  "_s, NorvoPdfTextStyle::boldText(8.2, kCardsArrow)});
    }
    spans.append({cardsNumber(row.finalAverage), NorvoPdfTextStyle::boldText(7.4, kCardsRaised)});
    spans.append({QString(QChar(0x2069)), NorvoPdfTextStyle::boldText(7.4, kCardsRaised)});
    NorvoPdfCell cell(spans);
    cell.withPadding(1.5);
    return cell;
}

// Builds the table for one card. It holds one row per subject in the order of card.subjects, which
// lets cardsDrawCard use the same index for both.
std::shared_ptr<const NorvoPdfTable> cardsMarksTable(const ExamResultCardData &card, bool afterDecision)
{
    // The seven columns, the seven headings and the seven cells of each row correspond by
    // position, so a column must be added or moved in all three places.
    auto table = std::make_shared<NorvoPdfTable>(QList<NorvoPdfColumn>{
        {1.6}, {0.82}, {0.82}, {0.82}, {0.82}, {0.82}, {1.55}});
    table->setHeader(NorvoPdfTable::cells({u"المادة"_s, u"الفصل\nالأول"_s, u"نصف\nالسنة"_s, u"الفصل\nالثاني"_s,
                                           u"السعي\nالسنوي"_s, u"الامتحان\nالنهائي"_s, u"النتيجة\nالنهائية"_s}));
    table->setHeaderFill(kCardsNavy);
    table->setHeaderStyle(NorvoPdfTextStyle::boldText(7, Qt::white));
    table->setBodyStyle(NorvoPdfTextStyle::regular(7.1));
    table->setBorder(0.45, kCardsTableLine);
    table->setCellPadding(3, 2);
    for (const ExamResultSubjectRow &row : card.subjects) {
        table->addRow({NorvoPdfCell(row.subjectName, NorvoPdfTextStyle::boldText(7.1)),
                       cardsNumber(row.firstSemesterAverage), cardsNumber(row.midYear),
                       cardsNumber(row.secondSemesterAverage), cardsNumber(row.annualPursuit),
                       cardsNumber(row.finalExam), cardsFinalCell(row, afterDecision)});
    }
    return table;
}

// The logo and the centred two-line title; returns the row's height.
double cardsDrawHeader(QPainter &painter, const QRectF &area, const QPixmap &logo)
{
    // The logo's width is also left free on the left, so with the logo at the right the title
    // stays nearly centred on the card: 48 is kept on one side and 48 + 8 on the other.
    const double titleLeft = area.left() + kCardsLogoSide;
    const double titleRight = logo.isNull() ? area.right() : area.right() - kCardsLogoSide - 8;
    const double titleWidth = qMax(1.0, titleRight - titleLeft);
    const NorvoPdfTextBlock school = cardsText({{u"مدارس الدوفران الأهلية"_s, NorvoPdfTextStyle::boldText(11.5, kCardsNavy)}},
                                               Qt::AlignHCenter, titleWidth, painter);
    const NorvoPdfTextBlock heading = cardsText({{u"بطاقة نتيجة الطالب"_s, NorvoPdfTextStyle::boldText(8.5, kCardsGold)}},
                                                Qt::AlignHCenter, titleWidth, painter);
    const double titleHeight = school.height() + heading.height();
    // The row is as tall as the logo or the two title lines, whichever is greater, and the smaller
    // one is centred in it. The caller advances by this value, so a title that wraps pushes the
    // info box down.
    const double height = qMax(logo.isNull() ? 0.0 : kCardsLogoSide, titleHeight);
    if (!logo.isNull())
        DovraneWatermark::paintEmblem(painter,
                                      QRectF(area.right() - kCardsLogoSide, area.top() + (height - kCardsLogoSide) / 2,
                                             kCardsLogoSide, kCardsLogoSide),
                                      1.0);
    const double top = area.top() + (height - titleHeight) / 2;
    school.draw(painter, QPointF(titleLeft, top));
    heading.draw(painter, QPointF(titleLeft, top + school.height()));
    return height;
}

// The framed lines of the student's name, class and year; returns the box's height.
double cardsDrawInfo(QPainter &painter, const QRectF &area, const ExamResultCardData &card)
{
    constexpr double padH = 7;
    constexpr double padV = 5;
    const double inner = qMax(1.0, area.width() - 2 * padH);
    const QList<QPair<QString, QString>> lines{
        {u"اسم الطالب"_s, card.studentName},
        {u"الصف والشعبة"_s, card.gradeName + u" - "_s + card.sectionName},
        {u"السنة الدراسية"_s, card.academicYear}};
    struct InfoLine
    {
        std::shared_ptr<NorvoPdfTextBlock> label;
        std::shared_ptr<NorvoPdfTextBlock> value;
        double height;
    };
    QList<InfoLine> blocks;
    // The height is summed before anything is painted, since the filled box has to be drawn first
    // and the text on top of it.
    double height = 2 * padV;
    for (const auto &[label, value] : lines) {
        auto labelBlock = std::make_shared<NorvoPdfTextBlock>(
            NorvoPdfSpans{{label + u":"_s, NorvoPdfTextStyle::boldText(7.3, kCardsNavy)}}, Qt::AlignRight,
            Qt::RightToLeft, kCardsInfoLabelWidth, painter.device());
        auto valueBlock = std::make_shared<NorvoPdfTextBlock>(
            NorvoPdfSpans{{value, NorvoPdfTextStyle::regular(7.1)}}, Qt::AlignRight, Qt::RightToLeft,
            qMax(1.0, inner - kCardsInfoLabelWidth), painter.device());
        // The extra 2 is one unit above and one below the text, matching the y + 1 used when
        // drawing. A label 9 high beside a value wrapped to 18 makes a line of 20.
        const double lineHeight = qMax(labelBlock->height(), valueBlock->height()) + 2;
        blocks.append({labelBlock, valueBlock, lineHeight});
        height += lineHeight;
    }
    const QRectF box(area.left(), area.top(), area.width(), height);
    cardsRoundedBox(painter, box, 5, kCardsInfoFill, kCardsInfoBorder, 0.6);
    double y = box.top() + padV;
    const double right = box.right() - padH;
    for (const InfoLine &line : blocks) {
        // The labels fill a fixed column at the right and the values the rest. In an area 300
        // wide, inner is 286 and the value is 286 - 65 = 221 wide, ending exactly where the label
        // column begins.
        line.label->draw(painter, QPointF(right - kCardsInfoLabelWidth, y + 1));
        line.value->draw(painter, QPointF(box.left() + padH, y + 1));
        y += line.height;
    }
    return height;
}

// The result box at the card's foot: the shown result at the right, the raised subjects filling
// the rest of the line after the decision.
void cardsDrawResult(QPainter &painter, const QRectF &area, const ExamResultCardData &card, bool afterDecision,
                     double *boxHeight)
{
    constexpr double padH = 8;
    constexpr double padV = 5;
    const QString label = cardsResultLabel(card, afterDecision);
    // The box takes the colour of the result it shows, so its text and its fill never disagree.
    const bool failing = cardsIsFailing(label);
    // No verdict yet is neither green nor red.
    const bool undecided = label == ExamGradeValues::kNoVerdict;
    const NorvoPdfTextStyle labelStyle = NorvoPdfTextStyle::boldText(
        10.5, failing ? kCardsFailText : undecided ? kCardsNavy : kCardsPassText);
    const QString labelText = u"النتيجة: "_s + label;
    const double inner = qMax(1.0, area.width() - 2 * padH);
    // The width is measured on the text in its drawing form, since joined Arabic letters differ in
    // width from the stored ones. The added 1 leaves room for rounding so the label does not wrap,
    // and qMin keeps it inside the box.
    const double labelWidth =
        qMin(inner, QFontMetricsF(NorvoPdfFonts::font(labelStyle), painter.device())
                            .horizontalAdvance(NorvoPdfArabic::forDrawing(labelText)) + 1);
    const NorvoPdfTextBlock labelBlock = cardsText({{labelText, labelStyle}}, Qt::AlignRight, labelWidth, painter);

    std::unique_ptr<NorvoPdfTextBlock> raisedBlock;
    const QStringList raised = afterDecision && card.hasDecision() ? cardsRaisedSubjects(card) : QStringList();
    // The raised subjects get what the label leaves, less a gap of 10. With inner at 300 and a
    // label 90 wide that is 200; when 1 or less is left, they are not drawn.
    const double raisedWidth = inner - labelWidth - 10;
    if (!raised.isEmpty() && raisedWidth > 1)
        raisedBlock = std::make_unique<NorvoPdfTextBlock>(
            NorvoPdfSpans{{raised.join(u"  •  "_s), NorvoPdfTextStyle::boldText(7.2, kCardsNavy)}}, Qt::AlignLeft,
            Qt::RightToLeft, raisedWidth, painter.device());
    // At most two lines are measured and drawn, which bounds how far the box can grow into the
    // table's space. Names that fall on later lines are not shown.
    const int raisedLines = raisedBlock ? qMin(2, raisedBlock->lineCount()) : 0;
    double raisedHeight = 0;
    for (int line = 0; line < raisedLines; ++line)
        raisedHeight += raisedBlock->lineHeight(line);

    const double height = qMax(labelBlock.height(), raisedHeight) + 2 * padV;
    // The box grows upwards from the area's bottom edge, so it stays at the foot of the card
    // whatever its height.
    const QRectF box(area.left(), area.bottom() - height, area.width(), height);
    cardsRoundedBox(painter, box, 5, failing ? kCardsFailFill : undecided ? kCardsInfoFill : kCardsPassFill, {}, 0);
    labelBlock.draw(painter, QPointF(box.right() - padH - labelWidth, box.top() + (height - labelBlock.height()) / 2));
    double y = box.top() + (height - raisedHeight) / 2;
    for (int line = 0; line < raisedLines; ++line) {
        raisedBlock->drawLine(painter, line, QPointF(box.left() + padH, y));
        y += raisedBlock->lineHeight(line);
    }
    if (boxHeight)
        *boxHeight = height;
}

// One card filling its half of the page.
void cardsDrawCard(QPainter &painter, const QRectF &box, const ExamResultCardData &card, const QPixmap &logo,
                   bool afterDecision)
{
    constexpr double frameWidth = 1.15;
    cardsRoundedBox(painter, box, 9, Qt::white, kCardsFrame, frameWidth);
    const QRectF inner = box.adjusted(11 + frameWidth, 9 + frameWidth, -11 - frameWidth, -9 - frameWidth);
    // The emblem is painted after the white card fill, which would hide it, and before the text,
    // which has to lie over it.
    if (!logo.isNull()) {
        const QRectF mark(inner.center() - QPointF(kCardsWatermarkSide / 2, kCardsWatermarkSide / 2),
                          QSizeF(kCardsWatermarkSide, kCardsWatermarkSide));
        DovraneWatermark::paintEmblem(painter, mark, 0.045);
    }

    double y = inner.top();
    y += cardsDrawHeader(painter, QRectF(inner.left(), y, inner.width(), kCardsLogoSide), logo);
    y += 4;
    y += cardsDrawInfo(painter, QRectF(inner.left(), y, inner.width(), 0), card);
    y += 5;

    double resultHeight = 0;
    // The result box is drawn before the table although it stands below it, because its height
    // decides where the table must end.
    cardsDrawResult(painter, inner, card, afterDecision, &resultHeight);
    const double tableBottom = inner.bottom() - resultHeight - 5;

    // A table longer than the card is cut above the result box rather than drawn over it.
    const NorvoPdfTableLayout table(cardsMarksTable(card, afterDecision), inner.width(), Qt::RightToLeft,
                                    painter.device());
    painter.save();
    // qMax keeps the clip from getting a negative height when the blocks above already reach the
    // result box; the table is then not visible at all.
    painter.setClipRect(QRectF(box.left(), y, box.width(), qMax(0.0, tableBottom - y)));
    table.paintHeader(painter, QPointF(inner.left(), y));
    y += table.headerHeight();
    // The loop ends at the first row starting at or below the limit. A row that starts above it
    // and crosses it is painted, and the clip cuts its lower part.
    for (int row = 0; row < card.subjects.size() && y < tableBottom; ++row) {
        table.paintRow(painter, row, QPointF(inner.left(), y));
        y += table.rowHeight(row);
    }
    // This also lifts the clip, which would otherwise hide parts of the next card drawn with the
    // same painter.
    painter.restore();
}

} // namespace

QByteArray ExamResultCardsPdfService::buildPdf(const QList<ExamResultCardData> &cards, bool afterDecision)
{
    // The fonts have to be loaded before any text is measured, as every height on the card follows
    // from them.
    NorvoPdfFonts::ensureLoaded();
    // Without the emblem the cards go out without logo and watermark.
    const QPixmap logo = DovraneWatermark::emblem();

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setTitle(kTitle);
    doc.setCreator(u"AL DOVRANE"_s);
    if (cards.isEmpty()) {
        doc.addStretch();
        doc.addParagraph(u"لا توجد بطاقات للطباعة"_s, NorvoPdfTextStyle::regular(14), Qt::AlignHCenter);
        doc.addStretch();
        return doc.toPdf();
    }

    doc.setMargins(QMarginsF(kCardsPageMargin, kCardsPageMargin, kCardsPageMargin, kCardsPageMargin));
    // The drawing takes the full height between the margins, so one pair of cards fills one page.
    const double height = doc.pageSize().height() - 2 * kCardsPageMargin;
    // Each step takes two cards: five cards give i = 0, 2 and 4, so three pages, the last with a
    // lone card. The break comes before every pair but the first, which avoids an empty opening
    // page.
    for (qsizetype i = 0; i < cards.size(); i += 2) {
        if (i > 0)
            doc.pageBreak();
        const ExamResultCardData first = cards.at(i);
        const std::optional<ExamResultCardData> second =
            i + 1 < cards.size() ? std::optional(cards.at(i + 1)) : std::nullopt;
        // The callback captures copies, so it does not depend on the loop's locals still existing
        // when the document runs it.
        doc.addDrawing(height, [first, second, logo, afterDecision](QPainter &painter, const QRectF &rect) {
            // What remains after the gaps and the divider is split evenly. A width of 810 gives
            // (810 - 14 - 0.55) / 2 = 397.725 per card, and the divider's centre falls at 405, the
            // middle of the page.
            const double half = (rect.width() - 2 * kCardsHalfGap - kCardsDividerWidth) / 2;
            // The first card of a pair takes the right half, so a lone card stands at the right.
            cardsDrawCard(painter, QRectF(rect.right() - half, rect.top(), half, rect.height()), first, logo,
                          afterDecision);
            const double lineX = rect.left() + half + kCardsHalfGap + kCardsDividerWidth / 2;
            painter.setPen(QPen(kCardsDivider, kCardsDividerWidth));
            painter.drawLine(QPointF(lineX, rect.top()), QPointF(lineX, rect.bottom()));
            if (second)
                cardsDrawCard(painter, QRectF(rect.left(), rect.top(), half, rect.height()), *second, logo,
                              afterDecision);
        });
    }
    return doc.toPdf();
}
