#pragma once

#include "services/norvo_doc.h"
#include "services/norvo_document_cache.h"
#include "backend/realtime_channel.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QVariantMap>
#include <optional>

// A live list of the documents of one collection that match an equality map by text form (every
// document when the map is empty), soft-deleted ones left out.
//
// The stream is shared: NorvoDocumentStore::streamCollection() hands out a QSharedPointer, and every
// holder of a copy is a listener that connects to the signals. The subscription starts when it is
// made; it ends when the last copy is released: its realtime channel is removed and the object goes
// away once the backend has answered. Each emission goes to the listeners connected at that moment;
// the stream keeps no last value for latecomers.
//
// It reads the matching documents once into a cache keyed by document id, then applies every row
// change of the collection from its own realtime channel and emits the whole list after each one
// (also when the change left the list as it was). Changes that arrive while a read is under way are
// kept and applied after it. The first read waits for the channel's join (or a short grace when the
// realtime service is slow to answer), so that nothing written after the read is missed; when the
// channel joins again after a lost connection, the documents are read again.
class NorvoCollectionStream : public QObject
{
    Q_OBJECT
public:
    // With fields, every document holds only those fields (NorvoDocumentStore::whereFields).
    static QSharedPointer<NorvoCollectionStream> open(QString collection, QVariantMap equals,
                                                      std::optional<QStringList> fields = std::nullopt);
    ~NorvoCollectionStream() override;

    const QString &collection() const { return m_cache.collection(); }
    const QVariantMap &equals() const { return m_cache.equals(); }
    // "norvo:<collection>:<number>", a number of this subscription's own.
    const QString &channelName() const { return m_channelName; }
    bool isReady() const { return m_ready; }
    bool isClosed() const { return m_closed; }
    // How many open streams still wait for their first list (tests wait for a screen's loads with it).
    static int firstListsPending();

Q_SIGNALS:
    // The matching documents in cache order (new documents at the end), each a copy.
    void documents(const QList<QVariantMap> &documents);
    // The same list, each document with its id.
    void docs(const QList<NorvoDoc> &docs);
    // The first read failed; no list follows.
    void error(const QString &message);

private:
    NorvoCollectionStream(QString collection, QVariantMap equals, std::optional<QStringList> fields);

    void start();
    void release();
    QCoro::Task<> join();
    QCoro::Task<> load();
    QCoro::Task<> removeChannel();
    void startLoad();
    void requestReload();
    void handleChange(const RealtimeChange &change);
    void emitList();
    void settleFirstList();

    QString m_channelName;
    int m_channelNumber = 0;
    QPointer<RealtimeChannel> m_channel;
    NorvoDocumentCache m_cache;
    QList<RealtimeChange> m_pending;        // changes that came during a read
    QTimer m_grace;
    bool m_ready = false;
    bool m_closed = false;
    bool m_loading = false;
    bool m_loadStarted = false;
    bool m_firstLoadFailed = false;
    bool m_reloadWanted = false;
    bool m_awaitingFirstList = false;
};
