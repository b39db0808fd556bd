#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class QAction;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// Sign-in by user name (or e-mail) and password, or by a student's QR card. In sign-in mode a
// successful sign-in only changes the session (the sign-in gate moves on); in add-account mode the
// account is checked without leaving the current session, saved on this device, and the page closes.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    // allowedRoles counts only in add-account mode; none or empty lets every role be added.
    explicit LoginPage(bool addAccountMode = false, std::optional<QSet<QString>> allowedRoles = std::nullopt,
                       QWidget *parent = nullptr);
    ~LoginPage() override;

    // Signs in (or checks and saves the account) with the typed texts; does nothing while busy.
    QCoro::Task<> login();

    // The Arabic text shown in the error box for a failed sign-in.
    static QString friendlyLoginError(std::exception_ptr error);

    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    void loginStarted();
    // The attempt ended with the page still shown (a successful add closes the page instead).
    void loginFinished();
    // The QR sign-in ended, including the sign-in it led to.
    void qrScanFinished();

private:
    QCoro::Task<> scanStudentQrAndLogin();
    void setBusy(bool busy);
    void setError(const QString &text);
    void setCompact(bool compact);
    void clearFocusInPage();
    void updatePasswordToggle();
    bool showsQrSection() const;

    const bool m_addAccountMode;
    const std::optional<QSet<QString>> m_allowedRoles;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QAction *m_passwordToggle = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_qrButton = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_badge = nullptr;
    QBoxLayout *m_form = nullptr;
    QBoxLayout *m_column = nullptr;
    bool m_compact = false;
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_scanning = false;
};
