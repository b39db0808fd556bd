#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class NorvoUpdateDialog;

// Shows its child unchanged and, once per life, asks whether a newer release is published and
// offers it in the update dialog. The check is scheduled when the wrapper is made enabled, or
// later when it becomes enabled, and runs on the event loop after that; it never runs twice, and
// any failure of it is swallowed (no dialog, no message, no retry).
class NorvoUpdateChecker : public QWidget
{
    Q_OBJECT
public:
    NorvoUpdateChecker(QWidget *child, bool enabled, QWidget *parent = nullptr);
    ~NorvoUpdateChecker() override;

    QWidget *child() const { return m_child; }
    bool isCheckEnabled() const { return m_enabled; }
    // The app frame calls this when its splash has ended (and the backend started).
    void setCheckEnabled(bool enabled);

    // Whether the one check has been scheduled, has started asking, and has ended.
    bool checkScheduled() const { return m_scheduled; }
    bool checkRan() const { return m_checks > 0; }
    int checkCount() const { return m_checks; }
    bool checkDone() const { return m_done; }
    // The update dialog while it is shown.
    NorvoUpdateDialog *dialog() const;

Q_SIGNALS:
    // The check ended: offered is whether a dialog was shown (emitted when it is shown).
    void checkFinished(bool offered);

private:
    void schedule();
    QCoro::Task<> check();

    QPointer<QWidget> m_child;
    QPointer<NorvoUpdateDialog> m_dialog;
    bool m_enabled = false;
    bool m_scheduled = false;
    int m_checks = 0;
    bool m_done = false;
};
