#pragma once

#include "realtime_channel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

// Wakes one waiting coroutine once. A waiter owns its latch and deletes it right after waking, which
// also drops a wake-up still queued for it.
class RealtimeLatch : public QObject
{
    Q_OBJECT
public:
    void open(bool ok, const QString &reason)
    {
        if (m_open)
            return;
        m_open = true;
        Q_EMIT opened(ok, reason);
    }

Q_SIGNALS:
    void opened(bool ok, const QString &reason);

private:
    bool m_open = false;
};

// One phx_join on the socket, used only by RealtimeClient. The server keeps one channel per topic
// and socket (a second join of a topic closes the first), so every RealtimeChannel with the same
// topic and bindings rides on one join and the join is left only when its last channel goes.
class RealtimeJoin : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle,      // to be joined once the socket is open
        Joining,   // phx_join sent, no answer yet
        Joined,
        Errored,   // the server's channel failed or the join timed out: joined again after a pause
        Failed,    // refused or closed by the server: not joined again
        Leaving,   // phx_leave sent for the last channel
    };

    RealtimeJoin(QString topic, QList<RealtimeBinding> bindings, QObject *parent)
        : QObject(parent), topic(std::move(topic)), bindings(std::move(bindings))
    {
        joinTimer.setSingleShot(true);
        retryTimer.setSingleShot(true);
    }

    bool wanted() const { return state != State::Failed && state != State::Leaving && !members.isEmpty(); }

    // The join's final answer: accepted, or refused with the server's reason. Timeouts and lost
    // connections are not final: the join is tried again.
    void settle(bool ok, const QString &reason) { wake(settleWaiters, ok, reason); }
    // The leave was answered, or the socket went away meanwhile.
    void finishLeave() { wake(leaveWaiters, true, {}); }

    const QString topic;
    const QList<RealtimeBinding> bindings;
    QString joinRef;                  // the ref of the current phx_join; the server's messages carry it
    State state = State::Idle;
    QList<QVariant> serverIds;        // the server's id of each binding, in binding order
    QList<QPointer<RealtimeChannel>> members;
    QByteArray tokenSent;             // the access token the server last got on this join
    QString leaveRef;
    QString reportedError;            // the server's last "system" error on this join
    int retries = 0;                  // failed joins in a row, for the back-off
    QTimer joinTimer;                 // answer to phx_join overdue
    QTimer retryTimer;                // next try after an error
    QList<QPointer<RealtimeLatch>> settleWaiters;
    QList<QPointer<RealtimeLatch>> leaveWaiters;

private:
    static void wake(QList<QPointer<RealtimeLatch>> &waiters, bool ok, const QString &reason)
    {
        const QList<QPointer<RealtimeLatch>> woken = std::exchange(waiters, {});
        for (const QPointer<RealtimeLatch> &latch : woken)
            if (latch)
                latch->open(ok, reason);
    }
};
