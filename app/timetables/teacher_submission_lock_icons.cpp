/*
 * Paints small black icons in code. The padlocks share one drawing routine, which strokes the
 * shackle, fills the body over its lower end and then cuts a keyhole or a clock out of the body.
 * The person icon takes its canvas from DovraneSilhouetteIcon and supplies just the shapes.
 */
#include "timetables/teacher_submission_lock_icons.h"

#include "widgets/dovrane_silhouette_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

enum class SubmissionLockShape { Closed, Open, Waiting };

QIcon submissionLockIcon(SubmissionLockShape shape)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath shackle;
    shackle.moveTo(20, 30);
    shackle.lineTo(20, 20);
    // The rectangle's middle height is y 19, so the arc leaves (20, 19), turns clockwise over the
    // top at y 6 and ends at (44, 19).
    shackle.arcTo(QRectF(20, 6, 24, 26), 180, -180);
    // An open shackle stops short of the body.
    shackle.lineTo(44, shape == SubmissionLockShape::Open ? 16 : 30);
    painter.drawPath(shackle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(12, 30, 40, 28), 6, 6);
    // Clear erases to transparent whatever the brush colour, so the background shows through the
    // hole.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    if (shape == SubmissionLockShape::Waiting) {
        // A clock face cut out of the body, its hands left standing.
        painter.drawEllipse(QPointF(32, 44), 10, 10);
        // Under Clear the hands would be erased as well, so normal painting has to return first.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(32, 44), QPointF(32, 37));
        painter.drawLine(QPointF(32, 44), QPointF(37, 47));
    } else {
        painter.drawEllipse(QPointF(32, 42), 4, 4);
        painter.drawRect(QRectF(30.5, 42, 3, 8));
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon TeacherSubmissionLockIcons::closed()
{
    return submissionLockIcon(SubmissionLockShape::Closed);
}

QIcon TeacherSubmissionLockIcons::open()
{
    return submissionLockIcon(SubmissionLockShape::Open);
}

QIcon TeacherSubmissionLockIcons::waiting()
{
    return submissionLockIcon(SubmissionLockShape::Waiting);
}

QIcon TeacherSubmissionLockIcons::person()
{
    return DovraneSilhouetteIcon::draw([](QPainter &painter) {
        painter.drawEllipse(QPointF(32, 22), 12, 12);
        QPainterPath shoulders;
        shoulders.moveTo(10, 58);
        shoulders.cubicTo(10, 40, 54, 40, 54, 58);
        shoulders.closeSubpath();
        painter.drawPath(shoulders);
    });
}
