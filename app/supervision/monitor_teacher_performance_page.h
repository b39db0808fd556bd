#pragma once

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <functional>

// The supervisor's way to the teachers' information and success rates of its schools.
class MonitorTeacherPerformancePage : public QWidget
{
    Q_OBJECT
public:
    // An entry card: its icon badge in the colour, the bold title, the grey subtitle and a chevron;
    // a tap anywhere on it runs the action.
    struct _PerformanceOption
    {
        QString name; // object name of the card
        QIcon icon;
        QColor colour;
        QString title;
        QString subtitle;
        std::function<void()> action;
    };

    explicit MonitorTeacherPerformancePage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorTeacherPerformancePage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

private:
    QWidget *optionCard(const _PerformanceOption &option);
    void open(QWidget *page);

    const QStringList m_schoolIds;
};
