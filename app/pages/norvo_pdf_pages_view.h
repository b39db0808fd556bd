#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QBuffer;
class QPdfDocument;
class QPdfView;

// The pages of a PDF held in memory, one under another at the widget's width, with no actions of
// its own: a screen that prints or saves puts those in its own bar.
class NorvoPdfPagesView : public QWidget
{
    Q_OBJECT
public:
    // viewName names the inner page view (tests read its document).
    explicit NorvoPdfPagesView(QWidget *parent = nullptr, const QString &viewName = QStringLiteral("pdfPagesView"));
    ~NorvoPdfPagesView() override;

    // Shows these bytes in place of the pages shown before; bytes that are not a readable PDF
    // show no page.
    void setBytes(const QByteArray &bytes);
    const QByteArray &bytes() const { return m_bytes; }
    int pageCount() const;

private:
    QByteArray m_bytes;
    QBuffer *m_buffer = nullptr;
    QPdfDocument *m_document = nullptr;
    QPdfView *m_view = nullptr;
};
