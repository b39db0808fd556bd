#include "pdf_image.h"

#include "pdf_error.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

using namespace Qt::StringLiterals;

QImage NorvoPdf::decodeImage(const QByteArray &bytes)
{
    QImage image;
    if (!bytes.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        image = reader.read();
        if (image.isNull())
            qDebug().noquote() << "PdfImage:" << reader.errorString();
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw NorvoPdfError(u"تعذر قراءة الصورة"_s);
    return image;
}
