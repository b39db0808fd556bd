#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Test control: "fail the next N requests to route R with status S".
class FaultInjector
{
public:
    // method empty: any method. route matches the request path exactly or as a prefix followed by "/".
    void add(QString route, int count, int status, QByteArray method = {});
    void clear() { m_rules.clear(); }
    // The status to fail this request with, consuming one of the rule's requests.
    std::optional<int> take(const QString &path, const QByteArray &method);

private:
    struct Rule { QString route; int remaining; int status; QByteArray method; };
    QList<Rule> m_rules;
};
