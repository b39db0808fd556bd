#pragma once

#include <QColor>
#include <QCoroTask>
#include <QIcon>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Every users document for the system administrator: role, state and links of each account, the
// add-user screen, the linking screens of managers and teachers, and the deletion of an account
// through the backend's deleteUserAccount. Anyone else sees a refusal.
class UsersManagementPage : public QWidget
{
    Q_OBJECT
public:
    explicit UsersManagementPage(QWidget *parent = nullptr);
    ~UsersManagementPage() override;

    // The signed-in user's profile: the users document of the current user id, else the first whose
    // uid is that id; nothing without a session or such a document.
    static QCoro::Task<std::optional<QVariantMap>> loadCurrentUserProfile();
    // Whether that profile's role is "superAdmin"; any failure answers no.
    static QCoro::Task<bool> currentUserIsSuperAdmin();

    // "inquiry" for an account whose accountType is "inquiry", "founder" for an accounts department
    // marked as a founder, else its role as text.
    static QString roleKey(const QVariantMap &record);
    static QString roleText(const QString &key);
    static QIcon roleIcon(const QString &key);
    static QColor roleColor(const QString &key);
    // A list's items as texts, blanks dropped; anything but a list gives none.
    static QStringList readStringList(const QVariant &value);
    // An administrator, or an account named by the build's protected identities.
    static bool isProtectedAdmin(const QVariantMap &record);
    // The refusal shown to anyone but the system administrator: the bar titled "غير مسموح" and a
    // card with a red lock and "رجوع", which closes the page (object names from `name`).
    static QWidget *accessDenied(QWidget *page, const QString &name);

    void editUser(QVariantMap record, QString documentId);
    void linkManagerToSchool(QVariantMap record, QString documentId);
    void linkTeacherAssignment(QVariantMap record, QString documentId);
    QCoro::Task<> deleteUser(QVariantMap record, QString documentId);

    // Whether the access check has ended, and its answer.
    bool isChecked() const { return m_checked; }
    bool isAllowed() const { return m_allowed; }

Q_SIGNALS:
    void accessChecked(bool allowed);
    // A deletion ended with its bar shown (tests wait for it).
    void deletionFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _checkAccess();
    void showDenied();
    void showContent();
    void showUsers(const QList<QVariantMap> &users);
    void placeAddButton();
    // Marks the transfer records that name the teacher; failures are only logged.
    static QCoro::Task<> recordTeacherDeletion(QStringList ids);

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_checking = nullptr;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
    bool m_checked = false;
    bool m_allowed = false;
};
