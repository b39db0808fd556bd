#include "student/utils/student_visuals.h"

#include <QPixmap>

using namespace Qt::StringLiterals;

// Stand-ins until the keyword tables and the glyphs land.
StudentNotificationVisual studentNotificationVisual(const QVariantMap &)
{
    return {StudentVisualIcon::Bell, QColor(0xD1, 0x4D, 0x78), u"إشعار"_s};
}

StudentSubjectVisual studentSubjectVisual(const QString &)
{
    return {StudentVisualIcon::BookPages, QColor(0x68, 0x75, 0xA8)};
}

QString StudentVisuals::_normalizeArabic(const QString &text)
{
    return text.toLower().simplified();
}

bool StudentVisuals::_has(const QString &normalizedText, const QStringList &keywords)
{
    for (const QString &k : keywords)
        if (normalizedText.contains(_normalizeArabic(k)))
            return true;
    return false;
}

QIcon StudentVisuals::icon(StudentVisualIcon glyph, const QColor &colour)
{
    return QIcon(pixmap(glyph, colour, 48, 2.0));
}

QPixmap StudentVisuals::pixmap(StudentVisualIcon, const QColor &colour, int side, qreal devicePixelRatio)
{
    QPixmap p(qMax(1, int(side * devicePixelRatio)), qMax(1, int(side * devicePixelRatio)));
    p.setDevicePixelRatio(devicePixelRatio);
    p.fill(colour);
    return p;
}
