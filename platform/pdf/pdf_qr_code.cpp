#include "pdf_qr_code.h"

#include "pdf_error.h"

#include <QPainter>
#include <qrencode.h>

using namespace Qt::StringLiterals;

namespace {

QRecLevel qrLevel(NorvoPdfQrCode::ErrorCorrection level)
{
    switch (level) {
    case NorvoPdfQrCode::ErrorCorrection::L:
        return QR_ECLEVEL_L;
    case NorvoPdfQrCode::ErrorCorrection::M:
        return QR_ECLEVEL_M;
    case NorvoPdfQrCode::ErrorCorrection::Q:
        return QR_ECLEVEL_Q;
    case NorvoPdfQrCode::ErrorCorrection::H:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

} // namespace

NorvoPdfQrCode::NorvoPdfQrCode(const QString &text, ErrorCorrection level)
{
    const QByteArray data = text.toUtf8();
    QRcode *code = data.isEmpty()
        ? nullptr
        : QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                            qrLevel(level));
    if (!code)
        throw NorvoPdfError(u"تعذر إنشاء رمز QR"_s);
    m_size = code->width;
    m_modules.resize(qsizetype(m_size) * m_size);
    for (int i = 0; i < m_size * m_size; ++i)
        m_modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
}

void NorvoPdfQrCode::draw(QPainter &painter, const QRectF &target) const
{
    const double side = qMin(target.width(), target.height());
    const QRectF square(target.x() + (target.width() - side) / 2, target.y() + (target.height() - side) / 2, side,
                        side);
    const double module = side / (m_size + 2 * kQuietZone);
    const QPointF origin = square.topLeft() + QPointF(kQuietZone * module, kQuietZone * module);

    // The dark modules as horizontal runs, drawn in one call: the PDF engine writes them as one
    // path of rectangles, filled once (fewer objects, no seams between neighbours).
    QList<QRectF> runs;
    runs.reserve(m_size * 4);
    for (int y = 0; y < m_size; ++y) {
        int x = 0;
        while (x < m_size) {
            if (!isDark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m_size && isDark(x, y))
                ++x;
            runs.append(QRectF(origin.x() + start * module, origin.y() + y * module, (x - start) * module, module));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(square, Qt::white);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(runs.constData(), int(runs.size()));
    painter.restore();
}
