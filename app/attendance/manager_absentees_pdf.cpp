/*
 * Lays out a day's absent students as a right-to-left A4 PDF, one framed box per grade. Control
 * starts in build, which writes the heading paragraphs, turns each grade's students into numbered
 * lines and hands these to a helper that queues one drawing per name. Each drawing strokes only
 * its own slice of the frame, so the slices join up when stacked without any spacing between them.
 * Text is laid out against a separate measuring device before the document is turned into bytes at
 * the end.
 */
#include "attendance/manager_absentees_pdf.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_text_block.h"
#include "widgets/dovrane_pdf_measure.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr double kBoxBorder = 0.6;
constexpr double kBoxRadius = 4;
constexpr double kBoxPadding = 10;
constexpr double kBoxGapBelow = 12;
constexpr double kTitleGap = 6;
constexpr double kLineGap = 2; // above and below each name

// A grade's box is drawn as one block per name so that a long list breaks between names across
// pages: the first block carries the box's top and the grade name, the last one its bottom, and a
// box cut by a page stays open at the cut.
void addGradeBox(NorvoPdfDocument &doc, QPaintDevice *measure, const QString &grade, const QStringList &lines)
{
    // The title and the names share this width. It leaves the padding free on both sides, so
    // right-aligned text ends 10 units before the box's right edge.
    const double inner = doc.contentWidth() - 2 * kBoxPadding;
    auto title = std::make_shared<const NorvoPdfTextBlock>(NorvoPdfSpans{{grade, NorvoPdfTextStyle::boldText(14)}},
                                                           Qt::AlignRight, Qt::RightToLeft, inner, measure);
    // With a single name, first and last are both true and the one block draws a closed box. An
    // empty list would draw no box and add only the gap below, which is why build skips such
    // grades.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == lines.size() - 1;
        auto text = std::make_shared<const NorvoPdfTextBlock>(
            NorvoPdfSpans{{lines.at(i), NorvoPdfTextStyle::regular(11)}}, Qt::AlignRight, Qt::RightToLeft, inner,
            measure);
        // Only the first block makes room for the title. With a title 20 high and a single name 15
        // high, top is 10 + 20 + 6 = 36 and the block's height is 36 + 2 + 15 + 2 + 10 = 65.
        const double top = first ? kBoxPadding + title->height() + kTitleGap : 0;
        const double bottom = last ? kBoxPadding : 0;
        const double height = top + kLineGap + text->height() + kLineGap + bottom;
        // The captures are copies, so the shared text blocks live as long as the drawing is kept,
        // even after this function has returned.
        doc.addDrawing(height, [=](QPainter &painter, const QRectF &rect) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            // A pen paints half its width on either side of the path, so the outer edges move in
            // by 0.3 to keep the stroke inside the block. Where the box continues, top or bottom
            // is not moved, so the sides meet those of the neighbouring block.
            const QRectF edge = rect.adjusted(kBoxBorder / 2, first ? kBoxBorder / 2 : 0, -kBoxBorder / 2,
                                              last ? -kBoxBorder / 2 : 0);
            // The frame's part of this block: both sides, with the rounded top or bottom edge.
            QPainterPath frame;
            frame.moveTo(edge.left(), first ? edge.top() + kBoxRadius : edge.top());
            if (first) {
                // Angles count anticlockwise from three o'clock. Starting at 180 with a sweep of
                // -90 runs clockwise from the left side to the top, and the arc on the right goes
                // on from 90 to 0.
                frame.arcTo(QRectF(edge.left(), edge.top(), 2 * kBoxRadius, 2 * kBoxRadius), 180, -90);
                frame.lineTo(edge.right() - kBoxRadius, edge.top());
                frame.arcTo(QRectF(edge.right() - 2 * kBoxRadius, edge.top(), 2 * kBoxRadius, 2 * kBoxRadius), 90, -90);
            } else {
                // Without a top edge the path starts afresh at the right side, so no line is drawn
                // across the cut.
                frame.moveTo(edge.right(), edge.top());
            }
            if (last) {
                frame.lineTo(edge.right(), edge.bottom() - kBoxRadius);
                // The clockwise outline goes on round the bottom: 0 to -90 at the right corner,
                // then 270 to 180 at the left one, ending on the left side.
                frame.arcTo(QRectF(edge.right() - 2 * kBoxRadius, edge.bottom() - 2 * kBoxRadius, 2 * kBoxRadius,
                                   2 * kBoxRadius),
                            0, -90);
                frame.lineTo(edge.left() + kBoxRadius, edge.bottom());
                frame.arcTo(QRectF(edge.left(), edge.bottom() - 2 * kBoxRadius, 2 * kBoxRadius, 2 * kBoxRadius), 270,
                            -90);
                frame.lineTo(edge.left(), first ? edge.top() + kBoxRadius : edge.top());
            } else {
                frame.lineTo(edge.right(), edge.bottom());
                // The left side is a separate stroke, since joining it to the right one would draw
                // a line along the open bottom.
                frame.moveTo(edge.left(), first ? edge.top() + kBoxRadius : edge.top());
                frame.lineTo(edge.left(), edge.bottom());
            }
            painter.strokePath(frame, QPen(Qt::black, kBoxBorder));

            const double left = rect.left() + kBoxPadding;
            if (first)
                title->draw(painter, QPointF(left, rect.top() + kBoxPadding));
            text->draw(painter, QPointF(left, rect.top() + top + kLineGap));
        });
    }
    doc.addSpacing(kBoxGapBelow);
}

} // namespace

QString ManagerAbsenteesPdf::fileName(const QString &dayKey)
{
    return u"سجل_الغائبين_"_s + dayKey;
}

QString ManagerAbsenteesPdf::line(int number, const QVariantMap &student)
{
    return QString::number(number) + u"- "_s + ManagerAbsenceService::displayName(student);
}

QByteArray ManagerAbsenteesPdf::build(const ManagerAbsentGroups &groups, const QString &dayKey,
                                      const QString &schoolName)
{
    NorvoPdfFonts::ensureLoaded();
    // Declared before the document, so it is destroyed after it and its device stays valid while
    // the blocks are laid out and drawn.
    DovranePdfMeasure measure;

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(28, 28, 28, 28));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"سجل الغائبين"_s);

    doc.addParagraph(u"سجل الغائبين"_s, NorvoPdfTextStyle::boldText(20), Qt::AlignHCenter);
    doc.addSpacing(6);
    doc.addParagraph(u"التاريخ: "_s + dayKey, NorvoPdfTextStyle::regular(11), Qt::AlignHCenter);
    // A name made only of blanks counts as no school, and its line and spacing are left out.
    const QString school = schoolName.trimmed();
    if (!school.isEmpty()) {
        doc.addSpacing(3);
        doc.addParagraph(u"المدرسة: "_s + school, NorvoPdfTextStyle::regular(11), Qt::AlignHCenter);
    }
    doc.addSpacing(16);

    for (const QString &grade : groups.gradeNames) {
        // A grade name without an entry in the map gives an empty list here and is skipped like a
        // grade without absentees.
        const QList<QVariantMap> students = groups.students.value(grade);
        if (students.isEmpty())
            continue;
        QStringList lines;
        // Numbering starts again at 1 in each grade.
        for (qsizetype i = 0; i < students.size(); ++i)
            lines << line(int(i + 1), students.at(i));
        addGradeBox(doc, measure.device(), grade, lines);
    }
    return doc.toPdf();
}
