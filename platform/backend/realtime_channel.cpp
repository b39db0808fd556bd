#include "realtime_channel.h"

#include "backend_error.h"
#include "realtime_client.h"
#include "realtime_join.h"

#include <QDebug>
#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long subscribe() waits for the server; the join goes on afterwards.
constexpr auto kSubscribeTimeout = 10s;

NorvoBackendError removedError()
{
    return NorvoBackendError(0, u"The realtime channel was removed"_s, u"channel_removed"_s);
}

} // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name)
    : QObject(client), m_client(client), m_name(std::move(name))
{
}

RealtimeChannel::~RealtimeChannel()
{
    if (m_client)
        m_client->channelDestroyed(this);
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(const QString &event, const QString &schema,
                                                    const QString &table, const QString &filter)
{
    if (m_join) {
        qDebug().noquote() << "Realtime:" << "binding added after subscribe ignored on" << topic();
        return *this;
    }
    m_bindings.append(RealtimeBinding{event, schema, table, filter});
    return *this;
}

QString RealtimeChannel::topic() const
{
    return u"realtime:"_s + m_name;
}

bool RealtimeChannel::isJoined() const
{
    return m_join && m_join->state == RealtimeJoin::State::Joined;
}

QCoro::Task<> RealtimeChannel::subscribe()
{
    QPointer<RealtimeChannel> self(this);
    if (m_removed || !m_client)
        throw removedError();
    if (isJoined())
        co_return;

    QPointer<RealtimeClient> client = m_client;
    RealtimeJoin *join = client->attach(this);
    if (join->state == RealtimeJoin::State::Joined) {
        m_everJoined = true;
        co_return;
    }

    m_subscribing = true;
    auto latch = std::make_unique<RealtimeLatch>();
    join->settleWaiters.append(latch.get());
    const auto answer = co_await qCoro(latch.get(), &RealtimeLatch::opened, kSubscribeTimeout);
    latch.reset();
    if (!self || !client)
        throw removedError();
    m_subscribing = false;
    if (m_removed || m_join != join)
        throw removedError();
    if (!answer) {
        // Still attached: the join is tried again and rejoined() tells when it got through.
        if (client->isConnected())
            throw NorvoBackendError(0, u"The realtime service did not answer the join"_s, u"timeout"_s);
        throw NorvoBackendError(0, u"The realtime service cannot be reached"_s, u"network_error"_s);
    }
    const auto &[ok, reason] = *answer;
    if (!ok)
        throw NorvoBackendError(0, reason, u"join_refused"_s);
}
