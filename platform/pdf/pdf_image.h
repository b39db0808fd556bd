#pragma once

#include <QByteArray>
#include <QImage>

namespace NorvoPdf {

// Decodes PNG, JPEG (turned upright by its EXIF orientation) or any other format Qt reads.
// Throws NorvoPdfError ("تعذر قراءة الصورة") for empty or unreadable bytes.
QImage decodeImage(const QByteArray &bytes);

} // namespace NorvoPdf
