#pragma once

#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "standin.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// A stand-in test with the preferences store in a folder of its own and helpers to wait on the
// auth client's events.

class BackendTest : public StandInTest
{
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir settingsDir;
        QCoreApplication::setOrganizationName(QStringLiteral("DovraneTests"));
        QCoreApplication::setApplicationName(QStringLiteral("backend_tests"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void SetUp() override
    {
        StandInTest::SetUp();
        QSettings().clear();
    }

    void TearDown() override { NorvoBackend::shutdown(); }

    static QUrl standInUrl() { return QUrl(StandIn::env().url); }

    // An auth user whose users profile has the role; its id. The client tests work as the system
    // administrator, and the collections only they use (and the section records, which no screen
    // creates yet) are opened to signed-in accounts until the next reset.
    static QString accountWithRole(const QString &email, const QString &password, const QString &role)
    {
        const QString id = StandIn::createUser(email, password).value(QStringLiteral("id")).toString();
        StandIn::seedDocument(QStringLiteral("users"), id,
                              QJsonObject{{QStringLiteral("uid"), id}, {QStringLiteral("email"), email},
                                          {QStringLiteral("role"), role}});
        return id;
    }
    static void openTestCollections()
    {
        QJsonArray rules;
        for (const char *collection : {"notes", "bulk", "notices", "odd", "a", "b", "marks", "attendance", "behavior_notes"})
            for (const char *operation : {"read", "create", "update", "delete"})
                rules.append(QJsonObject{{QStringLiteral("collection"), QString::fromLatin1(collection)},
                                         {QStringLiteral("operation"), QString::fromLatin1(operation)},
                                         {QStringLiteral("scope"), QStringLiteral("signed_in")}});
        StandIn::Request r;
        r.method = "POST";
        r.path = QStringLiteral("/__test/access");
        r.apiKey = StandIn::env().serviceKey;
        r.body = QJsonDocument(QJsonObject{{QStringLiteral("rules"), rules}}).toJson(QJsonDocument::Compact);
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 204) << result.body.toStdString();
    }

    // A fresh client at the stand-in, with the public key.
    static std::unique_ptr<NorvoBackend> newClient()
    {
        return std::make_unique<NorvoBackend>(standInUrl(), StandIn::env().anonKey);
    }

    // Runs a task to its end and passes on its exception.
    template <typename T>
    static T wait(QCoro::Task<T> &&task)
    {
        return TaskWait::wait(std::move(task), 120000);
    }

    struct Seen
    {
        AuthClient::Event event;
        std::optional<AuthSession> session;
    };

    // Records every auth event of a client.
    class EventLog
    {
    public:
        explicit EventLog(AuthClient &client)
        {
            QObject::connect(&client, &AuthClient::authStateChanged, &m_context,
                             [this](AuthClient::Event e, const std::optional<AuthSession> &s) { events.push_back({e, s}); });
        }
        // Waits until an event of this kind beyond the first `after` of its kind arrives.
        bool waitFor(AuthClient::Event event, int count = 1, int timeoutMs = 30000)
        {
            QEventLoop loop;
            QTimer hang;
            hang.setSingleShot(true);
            QObject::connect(&hang, &QTimer::timeout, &loop, &QEventLoop::quit);
            hang.start(timeoutMs);
            while (countOf(event) < count && hang.isActive())
                loop.processEvents(QEventLoop::WaitForMoreEvents);
            return countOf(event) >= count;
        }
        int countOf(AuthClient::Event event) const
        {
            int n = 0;
            for (const Seen &s : events)
                n += s.event == event;
            return n;
        }
        std::vector<Seen> events;

    private:
        QObject m_context;
    };

    // Runs every event already posted (events are delivered in posting order).
    static void drainEvents()
    {
        QEventLoop loop;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }
};
