/*
 * Builds a PDF with one A4 portrait page for each plan item. build adds one drawing as high as the
 * space between the margins for each item, and plansDrawPage fills it: watermark, navy band, table
 * of infoRows, footer, then the details box in the height that is left. Text is laid out before it
 * is drawn, since the measured heights place what follows. Details that are too long are cut with
 * an ellipsis and do not run on to another page, which keeps the page counter equal to the item
 * count.
 */
#include "follow_up/committee_plans_pdf.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_table_layout.h"
#include "pdf/pdf_text_block.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark.h"

#include <QPainter>
#include <QPainterPath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QColor kPlansNavy(0x0B, 0x2E, 0x4F);
const QColor kPlansGold(0xF4, 0xDF, 0xA0);
const QColor kPlansLine(0xD9, 0xE1, 0xE8);
const QColor kPlansDetailsFill(0xF6, 0xF8, 0xFA);
const QColor kPlansLabelFill(0xEA, 0xF1, 0xF7);
const QColor kPlansFooterText(0x61, 0x61, 0x61);

// Used both for the document's margins and for the drawing height in build; the two have to agree
// for a drawing to fill its page exactly.
constexpr double kPlansMargin = 32;
constexpr double kPlansWatermarkSide = 330;
constexpr double kPlansWatermarkOpacity = 0.055;
constexpr double kPlansLogoSide = 58;
constexpr double kPlansBandPadding = 16;
constexpr double kPlansSectionGap = 18;
constexpr double kPlansDetailsPadding = 15;
// Used twice: between footer and divider, and between divider and details box.
constexpr double kPlansFooterGap = 8;

const QString kPlansEllipsis = u"…"_s;

// The first present field among the keys of the records, in order: its trimmed text, "-" when
// that is blank; "-" when none of them is there. A blank value never falls through to the next.
QString plansField(const QList<QPair<const QVariantMap *, QString>> &sources)
{
    for (const auto &[record, key] : sources) {
        const QVariant value = record->value(key);
        // An absent key or a null value moves on to the next source. If the plan has no
        // subjectName, the unit's subject is used; if the plan's subjectName is only spaces, the
        // result is "-" even when the unit has one.
        if (!record->contains(key) || value.isNull())
            continue;
        const QString text = RecordText::of(value).trimmed();
        return text.isEmpty() ? u"-"_s : text;
    }
    return u"-"_s;
}

void plansRoundedBox(QPainter &painter, const QRectF &box, double radius, const QColor &fill, const QColor &border,
                     double borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A border width of 0 has to become NoPen, because Qt draws a pen of width 0 as a thin line
    // instead of nothing.
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // Half the border width, so the stroke stays inside the box: a 0.7 border insets the outline
    // by 0.35.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

// Lays the text out without drawing it, so callers can read its height first. The width is kept at
// 1 or more, whatever a narrow area leaves.
NorvoPdfTextBlock plansText(const NorvoPdfSpans &spans, Qt::Alignment alignment, double width, QPainter &painter,
                            Qt::LayoutDirection direction = Qt::RightToLeft)
{
    return NorvoPdfTextBlock(spans, alignment, direction, qMax(1.0, width), painter.device());
}

// The navy band: the school and the plan kind at the right, the logo at the left; its height.
double plansDrawBand(QPainter &painter, const QRectF &area, CommitteePlanPdfMode mode, const QPixmap &logo)
{
    const double inner = area.width() - 2 * kPlansBandPadding;
    // With a logo the texts give up 58 for it and 10 for the gap, 68 in all; without one they get
    // the full inner width.
    const double textWidth = logo.isNull() ? inner : inner - kPlansLogoSide - 10;
    const NorvoPdfTextBlock school =
        plansText({{u"مدارس الدوفران الأهلية"_s, NorvoPdfTextStyle::boldText(18, Qt::white)}}, Qt::AlignRight, textWidth,
                  painter);
    const QString kind = mode == CommitteePlanPdfMode::annual ? u"الخطة السنوية"_s : u"الخطة الشهرية"_s;
    const NorvoPdfTextBlock kindBlock =
        plansText({{kind, NorvoPdfTextStyle::boldText(13, kPlansGold)}}, Qt::AlignRight, textWidth, painter);
    const double textHeight = school.height() + 4 + kindBlock.height();
    // The taller of texts and logo sets the band's height, so with a logo the band is at least 58
    // + 2 * 16 = 90 high.
    const double content = qMax(textHeight, logo.isNull() ? 0.0 : kPlansLogoSide);
    const double height = content + 2 * kPlansBandPadding;
    const QRectF band(area.left(), area.top(), area.width(), height);
    // The fill goes down before texts and logo, which would otherwise be covered by it.
    plansRoundedBox(painter, band, 12, kPlansNavy, {}, 0);
    const double textLeft = band.right() - kPlansBandPadding - textWidth;
    // Centres the texts in the content height: texts 46 high beside the 58 logo start 6 lower. The
    // logo is centred the same way when the texts are taller.
    const double textTop = band.top() + kPlansBandPadding + (content - textHeight) / 2;
    school.draw(painter, QPointF(textLeft, textTop));
    kindBlock.draw(painter, QPointF(textLeft, textTop + school.height() + 4));
    if (!logo.isNull())
        DovraneWatermark::paintEmblem(painter,
                                      QRectF(band.left() + kPlansBandPadding,
                                             band.top() + kPlansBandPadding + (content - kPlansLogoSide) / 2,
                                             kPlansLogoSide, kPlansLogoSide),
                                      1.0);
    return height;
}

// Value at the left, label at the right, whatever the page's direction.
std::shared_ptr<NorvoPdfTable> plansInfoTable(const QList<QPair<QString, QString>> &rows)
{
    auto table = std::make_shared<NorvoPdfTable>(
        QList<NorvoPdfColumn>{{3.65, Qt::AlignLeft | Qt::AlignVCenter}, {1.35, Qt::AlignRight | Qt::AlignVCenter}});
    table->setDirection(Qt::LeftToRight);
    table->setBorder(0.6, kPlansLine);
    table->setCellPadding(9, 9);
    table->setBodyStyle(NorvoPdfTextStyle::regular(11));
    for (const auto &[label, value] : rows) {
        NorvoPdfCell labelCell(label, NorvoPdfTextStyle::boldText(11));
        labelCell.withFill(kPlansLabelFill);
        // Cells follow the column order, so the value comes first and the label second, the
        // reverse of the pair.
        table->addRow({NorvoPdfCell(value, NorvoPdfTextStyle::regular(11)), labelCell});
    }
    return table;
}

// The details, cut with an ellipsis after the last line that fits in the height.
std::unique_ptr<NorvoPdfTextBlock> plansFittedDetails(const QString &text, double width, double height,
                                                      QPainter &painter)
{
    const NorvoPdfTextStyle style = NorvoPdfTextStyle::regular(12);
    auto block = std::make_unique<NorvoPdfTextBlock>(NorvoPdfSpans{{text, style}}, Qt::AlignRight, Qt::RightToLeft,
                                                     qMax(1.0, width), painter.device());
    // Text that fits is returned whole, without an ellipsis.
    if (block->height() <= height)
        return block;
    int fitting = 0;
    // Counts the lines whose bottom edge is still within the height; a line that fits only in part
    // does not count.
    while (fitting < block->lineCount() && block->lineTop(fitting) + block->lineHeight(fitting) <= height)
        ++fitting;
    // Null means not even one line fits; the caller then draws the box with its heading alone.
    if (fitting == 0)
        return nullptr;
    // The longest start of the text that, with the ellipsis, still takes no more lines.
    qsizetype low = 0;
    // Binary search over the number of characters kept, relying on a longer start not taking fewer
    // lines. Each trial is a full layout, so 1000 characters cost about 10 layouts instead of up
    // to 1000.
    qsizetype high = text.size();
    while (low < high) {
        // Rounds up so the search ends: with low 6 and high 7, mid is 7, and either branch closes
        // the range. Rounding down would give 6 and set low to 6 again without end.
        const qsizetype mid = (low + high + 1) / 2;
        const NorvoPdfTextBlock trial(NorvoPdfSpans{{text.left(mid).trimmed() + kPlansEllipsis, style}}, Qt::AlignRight,
                                      Qt::RightToLeft, qMax(1.0, width), painter.device());
        if (trial.lineCount() <= fitting && trial.height() <= height)
            low = mid;
        else
            high = mid - 1;
    }
    // Laid out again because the last trial may have been one that failed. Trimming puts the
    // ellipsis right after the last word; if low stayed 0, only the ellipsis is left.
    return std::make_unique<NorvoPdfTextBlock>(NorvoPdfSpans{{text.left(low).trimmed() + kPlansEllipsis, style}},
                                               Qt::AlignRight, Qt::RightToLeft, qMax(1.0, width), painter.device());
}

// Paints one page from the top down, with y as the top of the next part; only the footer is placed
// from the bottom up. `position` counts from 1.
void plansDrawPage(QPainter &painter, const QRectF &area, CommitteePlanPdfMode mode, const _PlanPdfItem &item,
                   int position, int count, const QPixmap &logo)
{
    // Painted first so that it lies beneath everything else on the page.
    if (!logo.isNull()) {
        const QRectF mark(area.center() - QPointF(kPlansWatermarkSide / 2, kPlansWatermarkSide / 2),
                          QSizeF(kPlansWatermarkSide, kPlansWatermarkSide));
        DovraneWatermark::paintEmblem(painter, mark, kPlansWatermarkOpacity);
    }

    double y = area.top();
    y += plansDrawBand(painter, area, mode, logo);
    y += kPlansSectionGap;

    const NorvoPdfTableLayout table(plansInfoTable(CommitteePlansPdf::infoRows(mode, item)), area.width(),
                                    Qt::RightToLeft, painter.device());
    // Calls infoRows again with the same arguments as the table above, so the count matches its
    // rows: 7 for an annual plan, 8 for a monthly one.
    const int rows = int(CommitteePlansPdf::infoRows(mode, item).size());
    for (int row = 0; row < rows; ++row) {
        table.paintRow(painter, row, QPointF(area.left(), y));
        y += table.rowHeight(row);
    }
    y += kPlansSectionGap;

    // The foot first: the details box takes what is left above it.
    const NorvoPdfTextBlock committee =
        plansText({{u"اللجنة الامتحانية - مدارس الدوفران"_s, NorvoPdfTextStyle::regular(9, kPlansFooterText)}},
                  Qt::AlignRight, area.width() * 0.7, painter);
    const NorvoPdfTextBlock counter =
        plansText({{QString::number(position) + u" / "_s + QString::number(count),
                    NorvoPdfTextStyle::regular(9, kPlansFooterText)}},
                  Qt::AlignLeft, area.width() * 0.25, painter, Qt::LeftToRight);
    // The committee text takes the right 70 % of the width and the counter the left 25 %, so they
    // cannot meet. The taller one sets the footer's height.
    const double footerHeight = qMax(committee.height(), counter.height());
    const double footerTop = area.bottom() - footerHeight;
    // Works upwards from the bottom edge: with the bottom at 800 and a footer 12 high, the footer
    // starts at 788, the divider is at 780 and the details box may reach 772.
    const double dividerY = footerTop - kPlansFooterGap;
    painter.save();
    painter.setPen(QPen(kPlansLine, 0.8));
    painter.drawLine(QPointF(area.left(), dividerY), QPointF(area.right(), dividerY));
    painter.restore();
    committee.draw(painter, QPointF(area.right() - area.width() * 0.7, footerTop));
    counter.draw(painter, QPointF(area.left(), footerTop));

    const double boxBottom = dividerY - kPlansFooterGap;
    const double inner = area.width() - 2 * kPlansDetailsPadding;
    const NorvoPdfTextBlock heading =
        plansText({{u"تفاصيل الخطة"_s, NorvoPdfTextStyle::boldText(14, kPlansNavy)}}, Qt::AlignRight, inner, painter);
    const QString details = RecordText::of(item.plan, u"details"_s);
    // Blank details are replaced by a fixed sentence, so the box has a body text; other details
    // keep their own spacing.
    const QString shown = details.trimmed().isEmpty() ? u"لا توجد تفاصيل إضافية."_s : details;
    // What is left for the body after both paddings, the heading and a gap of 8. From y 500 to 772
    // with a heading of 20, that is 272 - 30 - 20 - 8 = 214. A negative result is passed on as 0,
    // which yields no body.
    const double room = boxBottom - y - 2 * kPlansDetailsPadding - heading.height() - 8;
    std::unique_ptr<NorvoPdfTextBlock> body = plansFittedDetails(shown, inner, qMax(0.0, room), painter);
    // The box shrinks to short details and is capped below at the space above the divider.
    const double boxHeight = 2 * kPlansDetailsPadding + heading.height() + 8 + (body ? body->height() : 0.0);
    plansRoundedBox(painter, QRectF(area.left(), y, area.width(), qMin(boxHeight, boxBottom - y)), 10,
                    kPlansDetailsFill, kPlansLine, 0.7);
    heading.draw(painter, QPointF(area.left() + kPlansDetailsPadding, y + kPlansDetailsPadding));
    if (body)
        body->draw(painter, QPointF(area.left() + kPlansDetailsPadding,
                                    y + kPlansDetailsPadding + heading.height() + 8));
}

} // namespace

QVariantMap _PlanPdfItem::toMap() const
{
    return {{u"teacherName"_s, teacherName}, {u"unit"_s, unit}, {u"plan"_s, plan}, {u"lessonCount"_s, lessonCount}};
}

// Reads the keys that toMap writes, so the two must change together. An absent unit or plan
// becomes an empty map and an absent lessonCount becomes 0.
_PlanPdfItem _PlanPdfItem::fromMap(const QVariantMap &map)
{
    return {RecordText::of(map, u"teacherName"_s), map.value(u"unit"_s).toMap(), map.value(u"plan"_s).toMap(),
            map.value(u"lessonCount"_s).toInt()};
}

// The table's label and value pairs in print order. Plan fields win over unit fields, and the mode
// decides between school year and period and whether the lesson count closes the list.
QList<QPair<QString, QString>> CommitteePlansPdf::infoRows(CommitteePlanPdfMode mode, const _PlanPdfItem &item)
{
    const QVariantMap *plan = &item.plan;
    const QVariantMap *unit = &item.unit;
    const QString teacher = item.teacherName.trimmed().isEmpty() ? u"-"_s : item.teacherName.trimmed();
    QList<QPair<QString, QString>> rows{
        {u"اسم المدرس"_s, teacher},
        {u"المدرسة"_s, plansField({{plan, u"schoolName"_s}, {unit, u"schoolName"_s}})},
        {u"المادة"_s, plansField({{plan, u"subjectName"_s}, {unit, u"subject"_s}, {unit, u"subjectName"_s}})},
        {u"الصف"_s, plansField({{plan, u"gradeName"_s}, {unit, u"gradeName"_s}})},
        {u"الشعبة"_s, plansField({{plan, u"sectionName"_s}, {unit, u"sectionName"_s}})},
    };
    if (mode == CommitteePlanPdfMode::annual)
        rows.append(qMakePair(u"السنة الدراسية"_s, plansField({{plan, u"academicYear"_s}})));
    else
        rows.append(qMakePair(u"فترة الخطة"_s, dateText(item.plan.value(u"periodStart"_s)) + u" - "_s +
                                                   dateText(item.plan.value(u"periodEnd"_s))));
    const QString pages = u"من صفحة "_s + QString::number(ExamCommitteeService::planFromPage(item.plan)) +
                          u" إلى صفحة "_s + QString::number(ExamCommitteeService::planToPage(item.plan));
    rows.append(qMakePair(u"الصفحات المستهدفة"_s, pages));
    if (mode == CommitteePlanPdfMode::monthly)
        rows.append(qMakePair(u"عدد الحصص ضمن الفترة"_s, QString::number(item.lessonCount) + u" حصة"_s));
    return rows;
}

// Month and day are padded to two digits, so month 3 and day 7 end the name in 0307 and names of
// one kind sort by date.
QString CommitteePlansPdf::fileName(CommitteePlanPdfMode mode, const QDate &day)
{
    const QString word = mode == CommitteePlanPdfMode::annual ? u"annual"_s : u"monthly"_s;
    return u"al_dovrane_"_s + word + u"_plans_"_s + QString::number(day.year()) +
           QString::number(day.month()).rightJustified(2, u'0') + QString::number(day.day()).rightJustified(2, u'0') +
           u".pdf"_s;
}

QString CommitteePlansPdf::dateText(const QVariant &value)
{
    return CommitteeMonthlyPlansPageStateDate::localDay(value);
}

QByteArray CommitteePlansPdf::build(CommitteePlanPdfMode mode, const QList<_PlanPdfItem> &items, const QString &title)
{
    // Comes before any page is added, since laying out text needs the fonts.
    NorvoPdfFonts::ensureLoaded();
    // Without the emblem the pages go out without logo and watermark.
    const QPixmap logo = DovraneWatermark::emblem();

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setTitle(title);
    doc.setCreator(u"AL DOVRANE"_s);
    doc.setMargins(QMarginsF(kPlansMargin, kPlansMargin, kPlansMargin, kPlansMargin));
    // The page height less the top and bottom margins, 64 in all.
    const double height = doc.pageSize().height() - 2 * kPlansMargin;
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        // Breaks go between items only, so no blank page comes first or last.
        if (i > 0)
            doc.pageBreak();
        const _PlanPdfItem item = items.at(i);
        // The lambda holds its own copies of the item, index and logo, so it does not depend on
        // the loop's variables when it is called.
        doc.addDrawing(height, [mode, item, i, count, logo](QPainter &painter, const QRectF &rect) {
            plansDrawPage(painter, rect, mode, item, i + 1, count, logo);
        });
    }
    return doc.toPdf();
}
