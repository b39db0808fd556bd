#pragma once

#include "backend/norvo_backend.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <utility>

// While it lives, the shared backend client's requests get no answer at all, as when the server is
// down or the network is gone: they go through a proxy on a loopback port nobody listens on. The
// stand-in itself keeps running, so the test can go on once this ends.
class UnreachableBackend
{
public:
    UnreachableBackend()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closedPort = probe.serverPort();
        probe.close();
        for (QNetworkAccessManager *network : NorvoBackend::instance().findChildren<QNetworkAccessManager *>()) {
            m_saved.append({network, network->proxy()});
            network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort));
            network->clearConnectionCache();
        }
    }
    ~UnreachableBackend()
    {
        for (const auto &[network, proxy] : std::as_const(m_saved)) {
            if (network) {
                network->setProxy(proxy);
                network->clearConnectionCache();
            }
        }
    }
    UnreachableBackend(const UnreachableBackend &) = delete;
    UnreachableBackend &operator=(const UnreachableBackend &) = delete;

private:
    QList<std::pair<QPointer<QNetworkAccessManager>, QNetworkProxy>> m_saved;
};
