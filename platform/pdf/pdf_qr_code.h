#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// A QR code (libqrencode, error correction level M, the text as UTF-8 bytes), drawn as vector
// squares with the standard quiet zone of four modules.
class NorvoPdfQrCode
{
public:
    // Throws NorvoPdfError ("تعذر إنشاء رمز QR") for an empty text or one too long for a QR code.
    explicit NorvoPdfQrCode(const QString &text);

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
