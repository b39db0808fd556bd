/*
 * Shows a PDF held in memory through a chain in which the byte array feeds a buffer, the buffer
 * feeds the document and the document feeds a scrolling view. New bytes take the chain apart from
 * the document end and then rebuild it from the byte end. The page count comes from the document's
 * status, so a failed load reads as zero pages.
 */
#include "pages/norvo_pdf_pages_view.h"

#include <QBuffer>
#include <QDebug>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NorvoPdfPagesView::NorvoPdfPagesView(QWidget *parent, const QString &viewName) : QWidget(parent)
{
    m_buffer = new QBuffer(this);
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(viewName);
    m_view->setLayoutDirection(Qt::LeftToRight); // pages as they are
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_document);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

NorvoPdfPagesView::~NorvoPdfPagesView()
{
    m_document->close(); // before its buffer goes
}

void NorvoPdfPagesView::setBytes(const QByteArray &bytes)
{
    // QtPdf reads the pages from the device while they are shown, so the buffer lives with the view.
    m_document->close();
    // QBuffer ignores setData() while it is open, so without this close the old bytes would stay.
    m_buffer->close();
    m_bytes = bytes;
    m_buffer->setData(m_bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    if (m_document->status() != QPdfDocument::Status::Ready)
        qDebug().noquote() << "NorvoPdfPagesView:" << "the bytes are not a readable PDF";
}

int NorvoPdfPagesView::pageCount() const
{
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}
