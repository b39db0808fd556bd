#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QCoroTask>

class RealtimeClient;
class RealtimeJoin;

// One change of a table row, as the realtime feed delivers it.
struct RealtimeChange
{
    QString type;            // "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table;
    QVariantMap record;      // the new row; empty for a delete
    QVariantMap oldRecord;   // the old row; empty for an insert
    QString commitTimestamp;
};

// What a channel asks the server for: row changes of one table, optionally filtered.
struct RealtimeBinding
{
    QString event;           // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table;
    QString filter;          // e.g. "collection_path=eq.students"; empty for none

    bool operator==(const RealtimeBinding &) const = default;
};

// A named channel carrying postgres_changes of one table, optionally filtered ("collection_path=eq.x").
// Made by RealtimeClient::channel() and ended by RealtimeClient::removeChannel(). Channels are
// independent of each other, also when they carry the same name.
class RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    ~RealtimeChannel() override;

    // Adds a binding before subscribe(): event "*", "INSERT", "UPDATE" or "DELETE".
    RealtimeChannel &onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                       const QString &filter = {});
    // Joins; the task ends when the server has accepted the join (throws NorvoBackendError on refusal
    // or timeout). After a timeout the channel goes on trying and emits rejoined() once it is in.
    QCoro::Task<> subscribe();

    QString name() const { return m_name; }
    // "realtime:<name>", the topic on the socket.
    QString topic() const;
    bool isJoined() const;

Q_SIGNALS:
    void changed(const RealtimeChange &change);
    // The channel was joined again after the connection was lost: changes may have been missed.
    void rejoined();
    // The server closed or refused the channel.
    void failed(const QString &reason);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *client, QString name);

    QPointer<RealtimeClient> m_client;
    QString m_name;
    QList<RealtimeBinding> m_bindings;
    QPointer<RealtimeJoin> m_join;   // the server-side join carrying this channel, once subscribed
    bool m_subscribing = false;      // a subscribe() is waiting for the join's answer
    bool m_everJoined = false;       // a later join is a re-join (rejoined() is emitted)
    bool m_removed = false;
};
