#include "pdf_reader.h"

#include "pdf_arabic.h"
#include "pdf_error.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <cmath>

using namespace Qt::StringLiterals;

NorvoPdfReader::NorvoPdfReader(const QByteArray &pdf)
    : m_buffer(std::make_unique<QBuffer>()), m_document(std::make_unique<QPdfDocument>())
{
    m_buffer->setData(pdf);
    m_buffer->open(QIODevice::ReadOnly);
    // A buffer holds all its bytes, so QtPdf loads it before load() returns.
    if (!pdf.isEmpty())
        m_document->load(m_buffer.get());
    if (pdf.isEmpty() || m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() <= 0)
        throw NorvoPdfError(u"تعذر قراءة ملف PDF"_s);
}

NorvoPdfReader::~NorvoPdfReader()
{
    m_document->close();
}

int NorvoPdfReader::pageCount() const
{
    return m_document->pageCount();
}

void NorvoPdfReader::checkPage(int page) const
{
    if (page < 0 || page >= pageCount())
        throw NorvoPdfError(u"الصفحة غير موجودة في ملف PDF"_s);
}

QSizeF NorvoPdfReader::pageSize(int page) const
{
    checkPage(page);
    return m_document->pagePointSize(page);
}

QImage NorvoPdfReader::renderPage(int page, double dpi) const
{
    checkPage(page);
    const QSizeF points = m_document->pagePointSize(page);
    const double scale = qBound(1.0, dpi, 1200.0) / 72.0;
    const QSize pixels(qMax(1, int(std::lround(points.width() * scale))),
                       qMax(1, int(std::lround(points.height() * scale))));
    const QImage rendered = m_document->render(page, pixels);
    if (rendered.isNull())
        throw NorvoPdfError(u"تعذر قراءة ملف PDF"_s);
    // QtPdf leaves the unpainted paper transparent; a page image is on white paper.
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return image;
}

QString NorvoPdfReader::rawPageText(int page) const
{
    checkPage(page);
    return m_document->getAllText(page).text();
}

QString NorvoPdfReader::pageText(int page) const
{
    return NorvoPdfArabic::plainText(rawPageText(page));
}

QString NorvoPdfReader::text() const
{
    QStringList pages;
    for (int page = 0; page < pageCount(); ++page)
        pages.append(pageText(page));
    return pages.join(u'\n');
}
