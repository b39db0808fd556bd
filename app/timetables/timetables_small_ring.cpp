/*
 * Makes a small progress bar whose equal minimum and maximum put it in Qt's endless busy state.
 */
#include "timetables/timetables_small_ring.h"

#include <QProgressBar>

QProgressBar *TimetablesSmallRing::create(const QString &objectName, QWidget *parent)
{
    auto *ring = new QProgressBar(parent);
    ring->setObjectName(objectName);
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setFixedSize(22, 22);
    return ring;
}
