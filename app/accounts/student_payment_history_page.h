#pragma once

#include <QString>
#include <QWidget>

// A student's payments, refunds and deleted payments, newest first, followed live.
class StudentPaymentHistoryPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
public:
    StudentPaymentHistoryPage(QString studentId, QString studentName, bool readOnly, QWidget *parent = nullptr);
    ~StudentPaymentHistoryPage() override;

    const QString &studentId() const { return m_studentId; }
    const QString &studentName() const { return m_studentName; }
    bool readOnly() const { return m_readOnly; }

private:
    QString m_studentId;
    QString m_studentName;
    bool m_readOnly = false;
};
