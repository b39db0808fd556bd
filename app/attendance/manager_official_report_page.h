#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

class DovraneBusyRing;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The school's letterhead, loaded once for the screen; it outlives the screen so that a build
// waiting on it never waits on a deleted object.
class ManagerLetterheadLoad : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }
    // The PNG bytes; empty when the letterhead could not be had at all.
    const QByteArray &bytes() const { return m_bytes; }
    // The decoded letterhead; null when loading failed or the bytes are not an image.
    const QImage &image() const { return m_image; }

    void finish(QByteArray bytes);

signals:
    void finished();

private:
    bool m_finished = false;
    QByteArray m_bytes;
    QImage m_image;
};

// The school's official letter on its letterhead: subject, body and the manager's name, previewed
// live and printed as one A4 page.
class ManagerOfficialReportPage : public QWidget
{
    Q_OBJECT
public:
    explicit ManagerOfficialReportPage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerOfficialReportPage() override;

    bool isBusy() const { return m_busy; }
    const ManagerLetterheadLoad &letterhead() const { return *m_letterhead; }

    // Today's local date, "yyyy/MM/dd", read again at every use.
    static QString reportDate();
    // The letter as one A4 page over the letterhead PNG; a body too long for the page is set
    // smaller until it fits. Throws NorvoPdfError (unreadable letterhead, fonts, encoding).
    static QByteArray letterPdf(const QByteArray &letterheadPng, const QString &subject, const QString &date,
                                const QString &body, const QString &managerName);

    // Validates, builds and previews the letter; completes when the preview is closed.
    QCoro::Task<> _openPdfPreview();
    // True when the subject, the body and the manager's name are filled in.
    bool _validate() const;
    // The letter's PDF, once the letterhead is loaded.
    QCoro::Task<QByteArray> _buildPdfBytes();
    QString _fileName() const;

private:
    void buildUi();
    QCoro::Task<> loadLetterhead(std::shared_ptr<ManagerLetterheadLoad> load);
    void redraw();
    void setBusy(bool busy);

    const QString m_schoolId;
    std::shared_ptr<ManagerLetterheadLoad> m_letterhead;
    bool m_busy = false;

    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QLineEdit *m_managerName = nullptr;
    QWidget *m_card = nullptr;
    DovraneBusyRing *m_cardLoading = nullptr;
    QLabel *m_cardFailed = nullptr;
    QWidget *m_cardContent = nullptr;
    QLabel *m_previewSubject = nullptr;
    QLabel *m_previewDate = nullptr;
    QLabel *m_previewBody = nullptr;
    QLabel *m_previewManager = nullptr;
    QPushButton *m_pdfButton = nullptr;
};
