#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// The pages of one exam period as one numbered list, over all the records behind it; a page is
// deleted or its picture replaced, each change rewriting (or deleting) its record at once. The body
// of a modal dialog (objectName "questionArchiveManageImagesDialog") that only "تم" closes.
class _QuestionArchiveManageImagesDialog : public QWidget
{
    Q_OBJECT
public:
    // Shows the dialog over the context's window; true when closed with "تم".
    static QCoro::Task<bool> open(QWidget *context, QString academicYear, QString periodLabel,
                                  QList<QVariantMap> records);

    _QuestionArchiveManageImagesDialog(QString academicYear, QString periodLabel, QList<QVariantMap> records,
                                       QWidget *parent = nullptr);
    ~_QuestionArchiveManageImagesDialog() override;

    // The record without its working keys (those beginning with "_"), in the record's order.
    static QVariantMap _cleanForWrite(const QVariantMap &record);

    // The dialog's own copies of the records, as changed so far.
    const QList<QVariantMap> &records() const { return m_records; }

Q_SIGNALS:
    void finished(bool done);

private:
    const QString m_academicYear;
    const QString m_periodLabel;
    QList<QVariantMap> m_records;
};
