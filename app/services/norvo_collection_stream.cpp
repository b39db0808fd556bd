#include "services/norvo_collection_stream.h"

#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"

#include "backend/norvo_backend.h"
#include "backend/realtime_client.h"

#include <QDebug>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <QSet>
#include <exception>
#include <utility>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long the first read waits for the channel's join before it goes ahead without it.
constexpr auto kJoinGrace = 1500ms;

QSet<int> &numbersInUse()
{
    static QSet<int> numbers;
    return numbers;
}

int takeChannelNumber()
{
    int number = 0;
    do
        number = int(QRandomGenerator::global()->bounded(1, 1 << 30));
    while (numbersInUse().contains(number));
    numbersInUse().insert(number);
    return number;
}

int &firstListsWaiting()
{
    static int waiting = 0;
    return waiting;
}

QString messageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const NorvoError *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QSharedPointer<NorvoCollectionStream> NorvoCollectionStream::open(QString collection, QVariantMap equals,
                                                                  std::optional<QStringList> fields)
{
    auto *stream = new NorvoCollectionStream(std::move(collection), std::move(equals), std::move(fields));
    // Started from the event loop, so that the caller connects before anything can arrive.
    QMetaObject::invokeMethod(stream, [stream] { stream->start(); }, Qt::QueuedConnection);
    return QSharedPointer<NorvoCollectionStream>(stream, [](NorvoCollectionStream *s) { s->release(); });
}

NorvoCollectionStream::NorvoCollectionStream(QString collection, QVariantMap equals,
                                             std::optional<QStringList> fields)
    : m_cache(std::move(collection), std::move(equals), std::move(fields))
{
    m_channelNumber = takeChannelNumber();
    m_channelName = u"norvo:"_s + m_cache.collection() + u':' + QString::number(m_channelNumber);
    m_grace.setSingleShot(true);
    m_grace.setInterval(kJoinGrace);
    connect(&m_grace, &QTimer::timeout, this, &NorvoCollectionStream::startLoad);
}

NorvoCollectionStream::~NorvoCollectionStream()
{
    settleFirstList();
    numbersInUse().remove(m_channelNumber);
}

int NorvoCollectionStream::firstListsPending()
{
    return firstListsWaiting();
}

void NorvoCollectionStream::settleFirstList()
{
    if (!std::exchange(m_awaitingFirstList, false))
        return;
    --firstListsWaiting();
}

void NorvoCollectionStream::start()
{
    if (m_closed)
        return;
    m_awaitingFirstList = true;
    ++firstListsWaiting();
    m_grace.start();
    join();
}

QCoro::Task<> NorvoCollectionStream::join()
{
    QPointer self(this);
    const QString name = m_channelName;
    bool joined = false;
    try {
        RealtimeClient &realtime = NorvoBackend::instance().realtime();
        RealtimeChannel *channel = realtime.channel(m_channelName);
        m_channel = channel;
        channel->onPostgresChanges(u"*"_s, u"public"_s, NorvoDocumentStore::table,
                                   u"collection_path=eq."_s + m_cache.collection());
        connect(channel, &RealtimeChannel::changed, this, &NorvoCollectionStream::handleChange);
        // Changes may have been missed while the connection was down.
        connect(channel, &RealtimeChannel::rejoined, this, &NorvoCollectionStream::requestReload);
        co_await channel->subscribe();
        joined = true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoCollectionStream:" << name << e.what();
    }
    if (!self || m_closed)
        co_return;
    if (!m_loadStarted)
        startLoad();
    else if (joined)
        requestReload();   // the read ran before the channel listened
}

void NorvoCollectionStream::startLoad()
{
    if (m_loadStarted || m_closed)
        return;
    m_loadStarted = true;
    m_grace.stop();
    load();
}

void NorvoCollectionStream::requestReload()
{
    if (m_closed || m_firstLoadFailed)
        return;
    if (!m_loadStarted) {
        startLoad();
        return;
    }
    if (m_loading) {
        m_reloadWanted = true;
        return;
    }
    load();
}

QCoro::Task<> NorvoCollectionStream::load()
{
    QPointer self(this);
    m_loading = true;
    m_reloadWanted = false;
    std::optional<QList<QVariantMap>> documents;
    QString failure;
    try {
        if (m_cache.fields())
            documents = co_await NorvoDocumentStore::whereFields(m_cache.collection(), m_cache.equals(), *m_cache.fields());
        else
            documents = co_await NorvoDocumentStore::where(m_cache.collection(), m_cache.equals());
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!self || m_closed)
        co_return;
    m_loading = false;

    if (!documents && !m_ready) {
        m_firstLoadFailed = true;
        m_pending.clear();
        settleFirstList();
        qDebug().noquote() << "NorvoCollectionStream:" << m_channelName << failure;
        Q_EMIT error(failure);
        co_return;
    }
    if (documents)
        m_cache.reset(*documents);
    else
        qDebug().noquote() << "NorvoCollectionStream:" << m_channelName << failure;   // keeps the last list
    const QList<RealtimeChange> pending = std::exchange(m_pending, {});
    for (const RealtimeChange &change : pending)
        m_cache.apply(change);
    m_ready = true;
    settleFirstList();
    emitList();
    if (self && !m_closed && m_reloadWanted)
        load();
}

void NorvoCollectionStream::handleChange(const RealtimeChange &change)
{
    if (m_closed || m_firstLoadFailed)
        return;
    if (!m_ready || m_loading) {
        m_pending.append(change);
        return;
    }
    m_cache.apply(change);
    emitList();
}

void NorvoCollectionStream::emitList()
{
    if (m_closed)
        return;
    const QList<QVariantMap> list = m_cache.documents();
    static const QMetaMethod docsSignal = QMetaMethod::fromSignal(&NorvoCollectionStream::docs);
    QPointer self(this);
    Q_EMIT documents(list);
    if (!self || m_closed || !isSignalConnected(docsSignal))
        return;
    QList<NorvoDoc> withIds;
    withIds.reserve(list.size());
    for (const QVariantMap &document : list)
        withIds.append(NorvoDoc{NorvoDocumentValues::textForm(document.value(u"_documentId"_s)), document});
    Q_EMIT docs(withIds);
}

void NorvoCollectionStream::release()
{
    if (m_closed)
        return;
    m_closed = true;
    settleFirstList();
    m_grace.stop();
    m_pending.clear();
    removeChannel();
}

QCoro::Task<> NorvoCollectionStream::removeChannel()
{
    QPointer self(this);
    const QString name = m_channelName;
    QPointer<RealtimeChannel> channel = m_channel;
    if (channel) {
        disconnect(channel, nullptr, this, nullptr);
        // The channel's parent is the client that made it, which may no longer be the shared one.
        QPointer<RealtimeClient> client = qobject_cast<RealtimeClient *>(channel->parent());
        if (client) {
            try {
                co_await client->removeChannel(channel);
            } catch (const std::exception &e) {
                qDebug().noquote() << "NorvoCollectionStream:" << name << e.what();
            }
        }
    }
    if (self)
        self->deleteLater();
}
