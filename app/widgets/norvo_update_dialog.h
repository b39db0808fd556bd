#pragma once

#include "services/norvo_release.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// Offers one release: its notes, then a download with progress, and the installer handed over.
// A mandatory release, or one being downloaded, cannot be closed (no Escape, no close box, no click
// outside); otherwise Escape or a click on the window behind closes it. Right to left, 430 wide.
//
// Where the installer cannot run (not Windows) a verified download is kept and the dialog says
// where; it can then be closed even for a mandatory release.
class NorvoUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 430;

    explicit NorvoUpdateDialog(NorvoRelease release, QWidget *parent = nullptr);
    ~NorvoUpdateDialog() override;

    // Shows the dialog over its parent's window and completes with its result code once it closes
    // (Rejected when it goes away).
    QCoro::Task<int> run();

    const NorvoRelease &release() const { return m_release; }
    bool isClosable() const;
    bool isDownloading() const { return m_downloading; }
    std::optional<double> progress() const { return m_progress; }
    QString errorText() const { return m_error; }
    // Where the verified installer was kept (empty until then).
    QString keptPath() const { return m_keptPath; }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // An installation attempt ended here: failed, or the installer was kept.
    void installFinished(bool succeeded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> install();
    void setProgress(double fraction);
    void refresh();

    NorvoRelease m_release;
    std::optional<double> m_progress;
    QString m_error;
    QString m_keptPath;
    bool m_downloading = false;
    // The window behind the dialog: its input is held back while the dialog shows.
    QPointer<QWidget> m_behind;

    QLabel *m_mandatoryLine = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_keptLabel = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_install = nullptr;
};
