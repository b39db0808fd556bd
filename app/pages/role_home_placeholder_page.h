#pragma once

#include <QVariantMap>
#include <QWidget>

// The home of a role whose own screens are not in this client yet: the greeting header with the
// user's name and the role's title, and a sign-out button.
class RoleHomePlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    RoleHomePlaceholderPage(QVariantMap profile, QString role, QString roleTitle, QWidget *parent = nullptr);

    const QVariantMap &profile() const { return m_profile; }
    const QString &role() const { return m_role; }

private:
    void signOut();

    QVariantMap m_profile;
    QString m_role;
};
