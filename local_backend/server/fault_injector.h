#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

// Test control: "fail the next N requests to route R with status S". Safe from any thread.
class FaultInjector
{
public:
    // method empty: any method. route matches the request path exactly or as a prefix followed by "/".
    void add(QString route, int count, int status, QByteArray method = {});
    void clear();
    // The status to fail this request with, consuming one of the rule's requests.
    std::optional<int> take(const QString &path, const QByteArray &method);

private:
    struct Rule { QString route; int remaining; int status; QByteArray method; };
    QMutex m_mutex; // requests take rules from several threads
    QList<Rule> m_rules;
};
