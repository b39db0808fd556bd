#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>

// The four page formats of printed documents. Sizes are in PDF points (1/72 inch).
enum class NorvoPdfPageFormat { A4Portrait, A4Landscape, A5Portrait, A5Landscape };

namespace NorvoPdf {

// Millimetres to points, for callers that think in paper units.
constexpr double mm(double millimetres) { return millimetres * 72.0 / 25.4; }

inline QPageSize pageSize(NorvoPdfPageFormat format)
{
    const bool a5 = format == NorvoPdfPageFormat::A5Portrait || format == NorvoPdfPageFormat::A5Landscape;
    return QPageSize(a5 ? QPageSize::A5 : QPageSize::A4);
}

inline QPageLayout::Orientation orientation(NorvoPdfPageFormat format)
{
    return format == NorvoPdfPageFormat::A4Landscape || format == NorvoPdfPageFormat::A5Landscape
        ? QPageLayout::Landscape
        : QPageLayout::Portrait;
}

// The page as the written PDF holds it (whole points, as QPdfWriter writes its media box).
inline QSizeF pagePointSize(NorvoPdfPageFormat format)
{
    const QSizeF portrait = pageSize(format).sizePoints();
    return orientation(format) == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

} // namespace NorvoPdf
