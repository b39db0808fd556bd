#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QStyle>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QPushButton;
class QVBoxLayout;

// The home of a role whose own home screen is not in this client yet: the greeting header with the
// user's name and the role's title, buttons to the role's screens that exist, and a sign-out button.
class RoleHomePlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    RoleHomePlaceholderPage(QVariantMap profile, QString role, QString roleTitle, QWidget *parent = nullptr);

    const QVariantMap &profile() const { return m_profile; }
    const QString &role() const { return m_role; }

private:
    // The screens of this role that the client has, until the role's own home arrives.
    void addLinks(QVBoxLayout *column);
    void signOut();
    // The accounts department's school buttons take their titles from the schools' records.
    QCoro::Task<> loadSchoolName(QString schoolId, QPointer<QPushButton> button);

    QVariantMap m_profile;
    QString m_role;
};
