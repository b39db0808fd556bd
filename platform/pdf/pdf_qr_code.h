#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// A QR code (libqrencode, error correction level M unless asked otherwise, the text as UTF-8
// bytes), drawn as vector squares with the standard quiet zone of four modules.
class NorvoPdfQrCode
{
public:
    // Low (L, about 7% of the code recoverable) to high (H, about 30%): a lower level gives fewer,
    // larger modules for the same text, which small printed codes need.
    enum class ErrorCorrection { L, M, Q, H };

    // Throws NorvoPdfError ("تعذر إنشاء رمز QR") for an empty text or one too long for a QR code.
    explicit NorvoPdfQrCode(const QString &text, ErrorCorrection level = ErrorCorrection::M);

    // Modules per side, without the quiet zone.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules.at(y * m_size + x); }

    // Fills the square target (quiet zone included) white and draws the dark modules black.
    void draw(QPainter &painter, const QRectF &target) const;

    static constexpr int kQuietZone = 4;

private:
    int m_size = 0;
    QList<bool> m_modules;
};
