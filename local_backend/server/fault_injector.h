#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

// Test control: "fail the next N requests to route R with status S", or answer them late. Safe
// from any thread.
class FaultInjector
{
public:
    // What one request meets.
    struct Fault
    {
        int status = 0;        // 0: the request is served as usual
        std::optional<QByteArray> body; // the answer's body as given (may be empty); none: the surface's own
        qint64 delayMs = 0;    // the answer (served or failed) leaves this much later
    };

    // method empty: any method. route matches the request path exactly or as a prefix followed by "/";
    // queryContains, when given, must be part of the request's decoded query ("collection_path=eq.x").
    void add(QString route, int count, int status, QByteArray method = {},
             std::optional<QByteArray> body = std::nullopt, qint64 delayMs = 0, QString queryContains = {});
    void clear();
    // What this request meets, consuming one of the rule's requests.
    std::optional<Fault> take(const QString &path, const QByteArray &method, const QString &query = {});

private:
    struct Rule { QString route; int remaining; Fault fault; QByteArray method; QString queryContains; };
    QMutex m_mutex; // requests take rules from several threads
    QList<Rule> m_rules;
};
