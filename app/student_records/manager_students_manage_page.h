#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// The school manager's working list of one roster section's students: add, edit, import, move to
// another section of the grade, hide, open a student's details, call or message the guardian.
class ManagerStudentsManagePage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentsManagePage(QString sectionId, QString title, QVariantMap section, QWidget *parent = nullptr);
    ~ManagerStudentsManagePage() override;

private:
    const QString m_sectionId;
    const QString m_title;
    const QVariantMap m_section;
};
