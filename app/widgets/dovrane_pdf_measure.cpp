#include "widgets/dovrane_pdf_measure.h"

namespace {

// Opened before the writer is made on it, as a writer's device is.
QBuffer *pdfMeasureOpened(QBuffer *buffer)
{
    buffer->open(QIODevice::WriteOnly);
    return buffer;
}

} // namespace

DovranePdfMeasure::DovranePdfMeasure() : m_writer(pdfMeasureOpened(&m_scratch))
{
    m_writer.setResolution(72);
}
