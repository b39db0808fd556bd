#pragma once

#include <QStringList>
#include <QWidget>

// The supervisor's way to each school's switch of the teachers' preparations and quizzes.
class MonitorPreparationLockPage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorPreparationLockPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorPreparationLockPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

private:
    const QStringList m_schoolIds;
};
