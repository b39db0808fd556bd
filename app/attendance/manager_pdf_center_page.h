#pragma once

#include <QString>
#include <QWidget>

// "استيراد / تصدير PDF" of one school: three cards opening the grade register, the students'
// exam results (read-only) and the official report. It keeps no state of its own.
class ManagerPdfCenterPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    ManagerPdfCenterPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }

private:
    void push(QWidget *page);

    const QString m_schoolId;
    const QString m_schoolName;
};
