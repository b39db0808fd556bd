#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The system administrator's form of one account: a new one (its sign-in account and its users
// document under the account's id) or an existing users document (name, e-mail, user name, role,
// active flag; a typed password is set on its sign-in account). Anyone else sees a refusal.
class AddUserPage : public QWidget
{
    Q_OBJECT
public:
    // Editing when both the document id and the data are given, adding otherwise.
    explicit AddUserPage(QString documentId = {}, QVariantMap userData = {}, QWidget *parent = nullptr);

    static QString roleText(const QString &role);

    bool isEditing() const { return m_editing; }
    // In edit mode, an account whose stored role is superAdmin.
    bool isProtectedAdmin() const;
    bool isSaving() const { return m_saving; }

    // Whether another users document holds the value in the field (in edit mode, one with another
    // id than the edited one).
    QCoro::Task<bool> valueExistsInOtherUser(QString field, QString value);
    QCoro::Task<> saveUser();

Q_SIGNALS:
    void accessChecked(bool allowed);
    // A save ended, written or not (tests wait for it).
    void saveFinished(bool ok);

private:
    QCoro::Task<> checkAccess();
    void buildForm();
    void showMessage(const QString &text, bool error);
    void setSaving(bool saving);
    void updateRoleLine();
    void updateActiveLine();

    const QString m_documentId;
    const QVariantMap m_userData;
    const bool m_editing;
    QString m_role;
    QVBoxLayout *m_layout = nullptr;
    QProgressBar *m_checking = nullptr;
    QLineEdit *m_fullName = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QComboBox *m_roleBox = nullptr;
    QCheckBox *m_active = nullptr;
    QLabel *m_roleLine = nullptr;
    QLabel *m_activeLine = nullptr;
    QPushButton *m_save = nullptr;
    QProgressBar *m_saveRing = nullptr;
    bool m_saving = false;
};
