/*
 * Keeps a list of rules under a mutex and hands each request the fault of the first rule that
 * fits, dropping a rule once its count is used up.
 */
#include "fault_injector.h"

void FaultInjector::add(QString route, int count, int status, QByteArray method, std::optional<QByteArray> body,
                        qint64 delayMs, QString queryContains)
{
    QMutexLocker lock(&m_mutex);
    if (count > 0)
        m_rules.append({std::move(route), count, Fault{status, std::move(body), delayMs}, method.toUpper(),
                        std::move(queryContains)});
}

void FaultInjector::clear()
{
    QMutexLocker lock(&m_mutex);
    m_rules.clear();
}

std::optional<FaultInjector::Fault> FaultInjector::take(const QString &path, const QByteArray &method,
                                                        const QString &query)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        // Rule "/rest" fits "/rest/x" but not "/restore". Exact equality is tested first, so a
        // path reaching at() is longer than the route and the index exists.
        const bool routeMatches = path == rule.route
            || (path.startsWith(rule.route) && (rule.route.endsWith(u'/') || path.at(rule.route.size()) == u'/'));
        if (!routeMatches || (!rule.method.isEmpty() && rule.method != method)
            || (!rule.queryContains.isEmpty() && !query.contains(rule.queryContains)))
            continue;
        // Copied before removeAt destroys the rule that the reference points to.
        const Fault fault = rule.fault;
        if (--rule.remaining <= 0)
            m_rules.removeAt(i);
        return fault;
    }
    return std::nullopt;
}
