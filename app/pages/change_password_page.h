#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <exception>

class QLabel;
class QLineEdit;
class QPushButton;

// The forced password change after a first sign-in: the new password twice, checked here, then
// set at the backend (which also clears mustChangePassword). A failed change is shown and leaves a
// way to sign out.
class ChangePasswordPage : public QWidget
{
    Q_OBJECT
public:
    explicit ChangePasswordPage(QWidget *parent = nullptr);
    ~ChangePasswordPage() override;

    // The Arabic text shown for a failed change; never the backend's address.
    static QString changeErrorText(std::exception_ptr error);

Q_SIGNALS:
    // A press of "حفظ" has been handled: refused here, changed, or failed at the backend.
    void saveFinished(bool changed);
    void signOutFinished();

private:
    QCoro::Task<> save();
    QCoro::Task<> signOut();
    void setError(const QString &text);

    QLineEdit *m_newPassword = nullptr;
    QLineEdit *m_repeat = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_signOut = nullptr;
    bool m_saving = false;
    bool m_signingOut = false;
};
