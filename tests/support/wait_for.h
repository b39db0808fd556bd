#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs the event loop until the condition holds; false on a hang. Each round is an event loop of
// its own, so code that waits in a nested loop runs as in the app; deferred deletes are flushed
// between rounds, outside any loop, so objects deleted later from test code go too.
inline bool waitFor(const std::function<bool()> &condition, int hangMs = 10000)
{
    QDeadlineTimer deadline(hangMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop round;
        QTimer::singleShot(5, &round, &QEventLoop::quit);
        round.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
