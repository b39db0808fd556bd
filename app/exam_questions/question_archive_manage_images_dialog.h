#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// One page row of the list: where the page lives among the dialog's records.
struct _ManagedArchivePage
{
    int recordIndex = 0;  // the record's position in the dialog's records
    int imageIndex = 0;   // the page's position among the record's usable images
    QString documentId;   // the record's _documentId, trimmed
    QVariantMap image;    // the image entry
};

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
    // Every usable page of the records, in record order and then page order; numbered from 1.
    QList<_ManagedArchivePage> _pages() const;
    bool isBusy() const { return m_busy; }
    QString statusText() const { return m_status; }

    // Asks first; the page's record is rewritten without it, or deleted with its last page.
    QCoro::Task<> _deletePage(_ManagedArchivePage page);
    // Picks one picture, uploads it and puts it in the page's place.
    QCoro::Task<> _replacePage(_ManagedArchivePage page);
    // "حذف الصفحة" answers true; "إلغاء" (or the dialog going away) false.
    QCoro::Task<bool> _confirm();

Q_SIGNALS:
    void finished(bool done);
    // A deletion or a replacement has run to its end (or stopped early), whatever the outcome.
    void changeFinished();

private:
    void setBusy(bool busy);
    void setStatus(const QString &status);
    void redraw();
    QWidget *pageRow(const _ManagedArchivePage &page, int number);
    // The change, then changeFinished while the dialog lives.
    QCoro::Task<> announced(QCoro::Task<> change);
    QCoro::Task<> deleteAndTell(_ManagedArchivePage page);
    QCoro::Task<> replaceAndTell(_ManagedArchivePage page);
    // Stores the record with these pictures and keeps the copy; nothing kept if the dialog goes away.
    QCoro::Task<> writeImages(int recordIndex, QString documentId, QVariantMap record, QList<QVariantMap> images);
    // Tells how a change ended and frees the buttons.
    void endChange(bool failed, const QString &failure, const QString &failedLead, const QString &doneText);

    const QString m_academicYear;
    const QString m_periodLabel;
    QList<QVariantMap> m_records;
    bool m_busy = false;
    QString m_status;
    QProgressBar *m_busyBar = nullptr;
    QLabel *m_statusBox = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPushButton *m_done = nullptr;
    QList<QPushButton *> m_rowButtons;
};
