#pragma once

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "services/norvo_clock.h"
#include "standin.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs the event loop until done() holds; false when it never does (a hang).
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QEventLoop loop;
    QTimer hang;
    hang.setSingleShot(true);
    hang.start(timeoutMs);
    bool ok = done();
    while (!ok && hang.isActive()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents() alone leaves deleteLater() for an event loop that never runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ok = done();
    }
    return ok;
}

// A stand-in test whose shared backend client is signed in as a fresh user, with the preferences
// store in a folder of its own. Raw rows are read and written with the service key, past the
// client under test.
class DocumentStoreTest : public StandInTest
{
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir settingsDir;
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("DovraneTests"));
        QCoreApplication::setApplicationName(QStringLiteral("services_tests"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void SetUp() override
    {
        StandInTest::SetUp();
        QSettings().clear();
        NorvoBackend::initialize(QUrl(StandIn::env().url), StandIn::env().anonKey);
        userId = StandIn::createUser(QStringLiteral("store.user@dovrane.school"), QStringLiteral("secret-123"))
                     .value(QStringLiteral("id"))
                     .toString();
        // The data layer works as the system administrator here; the collections that only these
        // tests use are opened to signed-in accounts until the next reset.
        StandIn::seedDocument(QStringLiteral("users"), userId,
                              QJsonObject{{QStringLiteral("uid"), userId}, {QStringLiteral("role"), QStringLiteral("superAdmin")}});
        StandIn::openCollections({QStringLiteral("items"), QStringLiteral("notes"), QStringLiteral("c"), QStringLiteral("q")});
        wait(NorvoBackend::instance().auth().signInWithPassword(QStringLiteral("store.user@dovrane.school"),
                                                                QStringLiteral("secret-123")));
    }

    void TearDown() override
    {
        NorvoClock::setSource({});
        NorvoBackend::shutdown();
        drainEvents();
    }

    // Waits for the task and passes on its exception (QCoro::waitFor would wait for ever instead).
    template <typename T>
    static T wait(QCoro::Task<T> &&task)
    {
        std::optional<T> result;
        finish(run([&result](QCoro::Task<T> t) -> QCoro::Task<> { result.emplace(co_await std::move(t)); },
                   std::move(task)));
        return std::move(*result);
    }
    static void wait(QCoro::Task<> &&task)
    {
        finish(run([](QCoro::Task<> t) -> QCoro::Task<> { co_await std::move(t); }, std::move(task)));
    }

    struct Outcome
    {
        bool done = false;
        std::exception_ptr error;
    };
    template <typename Body, typename T>
    static std::shared_ptr<Outcome> run(Body body, QCoro::Task<T> task)
    {
        auto outcome = std::make_shared<Outcome>();
        [](std::shared_ptr<Outcome> o, Body b, QCoro::Task<T> t) -> QCoro::Task<> {
            try {
                co_await b(std::move(t));
            } catch (...) {
                o->error = std::current_exception();
            }
            o->done = true;
        }(outcome, std::move(body), std::move(task));
        return outcome;
    }
    static void finish(const std::shared_ptr<Outcome> &outcome)
    {
        if (!waitUntil([&] { return outcome->done; }, 60000))
            throw std::runtime_error("the task did not finish");
        if (outcome->error)
            std::rethrow_exception(outcome->error);
    }

    // Seeds documents given as a JSON array text of {collection, id, data}, numbers as written.
    static void seedRaw(const QByteArray &documentsJson)
    {
        StandIn::Request r;
        r.method = "POST";
        r.path = QStringLiteral("/__test/documents");
        r.apiKey = StandIn::env().serviceKey;
        r.body = documentsJson;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 204) << result.body.toStdString();
    }
    static void seed(const QString &collection, const QString &id, const QByteArray &dataJson)
    {
        seedRaw("[{\"collection\":" + NorvoJson::serialize(collection) + ",\"id\":" + NorvoJson::serialize(id)
                + ",\"data\":" + dataJson + "}]");
    }

    // The stored row ("path", "data", "created_at", ...) as JSON values with 5 and 5.0 kept apart;
    // an empty map when there is none.
    static QVariantMap rawRow(const QString &collection, const QString &id)
    {
        StandIn::Request r;
        r.path = QStringLiteral("/rest/v1/norvo_documents?select=*&path=eq.")
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection + u'/' + id));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        const QVariantList rows = NorvoJson::parse(result.body).toList();
        return rows.isEmpty() ? QVariantMap() : rows.first().toMap();
    }
    static QVariantMap rawData(const QString &collection, const QString &id)
    {
        return rawRow(collection, id).value(QStringLiteral("data")).toMap();
    }

    // A DELETE on the document table that the client under test did not send: shows whether an
    // injected failure is still waiting.
    static int probeDelete()
    {
        StandIn::Request r;
        r.method = "DELETE";
        r.path = QStringLiteral("/rest/v1/norvo_documents?path=eq.probe%2Fnone");
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        return StandIn::http(r).status;
    }

    static void fixClock(qint64 microsecondsSinceEpoch)
    {
        NorvoClock::setSource([microsecondsSinceEpoch] { return microsecondsSinceEpoch; });
    }

    // Runs every event already posted.
    static void drainEvents()
    {
        QEventLoop loop;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }

    QString userId;
};
