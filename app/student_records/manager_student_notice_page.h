#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// A school manager's written notice to one chosen student or to every student of the platform,
// stored per recipient and pushed.
class ManagerStudentNoticePage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentNoticePage(QStringList schoolIds, QString senderName, QWidget *parent = nullptr);
    ~ManagerStudentNoticePage() override;

private:
    const QStringList m_schoolIds;
    const QString m_senderName;
};
