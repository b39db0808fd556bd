#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>

// Shows a finished PDF, every page one under another at the width of the screen, with printing and
// saving in the app bar. The bytes are shown as they are; nothing is rebuilt.
class NorvoPdfPreviewPage : public QWidget
{
    Q_OBJECT
public:
    // The file name already ends in ".pdf"; the title stands in the app bar.
    NorvoPdfPreviewPage(QByteArray bytes, QString fileName, QString title, QWidget *parent = nullptr);
    ~NorvoPdfPreviewPage() override;

    const QByteArray &bytes() const { return m_bytes; }
    const QString &fileName() const { return m_fileName; }
    const QString &title() const { return m_title; }

private:
    QCoro::Task<> print();
    QCoro::Task<> download();

    const QByteArray m_bytes;
    const QString m_fileName;
    const QString m_title;
};
