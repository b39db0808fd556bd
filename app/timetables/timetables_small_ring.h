#pragma once

#include <QString>

class QProgressBar;
class QWidget;

// The 22 px turning bar the timetable screens show beside a save button or a loading text.
class TimetablesSmallRing
{
public:
    static QProgressBar *create(const QString &objectName, QWidget *parent);

private:
    TimetablesSmallRing() = delete;
};
