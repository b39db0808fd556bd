#define ZX_USE_UTF8 1

#include "qr/norvo_qr_reader.h"

#include <ZXing/ReadBarcode.h>

QStringList NorvoQrReader::read(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    QStringList texts;
    try {
        for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid())
                continue;
            // The code's own bytes: cards hold UTF-8, and guessing another character set would
            // change them.
            const ZXing::ByteArray &bytes = result.bytes();
            texts << QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        }
    } catch (const std::exception &) {
        // A frame the decoder cannot take holds no code for us.
        return {};
    }
    return texts;
}
