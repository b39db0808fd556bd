#pragma once
// Shared by the test folders that link the app library (header only: test_support does not link it).

#include "app_settings.h"
#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "keychain/memory_secure_store.h"
#include "push/push_binding.h"
#include "services/auth_service.h"
#include "services/norvo_error.h"
#include "standin.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QCoroTimer>

using namespace Qt::StringLiterals;

// The push client of the tests: records what the session asks of it; its unbinding can be made to
// never answer.
class RecordingPushBinding : public PushBinding
{
public:
    QCoro::Task<> start(QString) override { co_return; }
    QCoro::Task<> bindUser(QString externalId) override
    {
        calls << u"bind:"_s + externalId;
        co_return;
    }
    QCoro::Task<> unbindUser() override
    {
        calls << u"unbind"_s;
        if (unbindHangs)
            co_await QCoro::sleepFor(std::chrono::hours(1));
    }

    QStringList calls;
    bool unbindHangs = false;
};

// The schools the school screens' tests seed records in: their signed-in accounts belong to each.
inline const QJsonArray kTestSchools{"sch1", "sch2", "s1", "s2", "s9", "old"};

// A stand-in test with the shared backend client and the media upload service at the stand-in, an
// in-memory secure store, a recording push client and the preferences store in a folder of its own.
class SessionTest : public StandInTest
{
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir settingsDir;
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(u"DovraneTests"_s);
        QCoreApplication::setApplicationName(u"session_tests"_s);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void SetUp() override
    {
        StandInTest::SetUp();
        QSettings().clear();
        auto store = std::make_unique<MemorySecureStore>();
        secure = store.get();
        SecureStore::setInstance(std::move(store));
        auto binding = std::make_unique<RecordingPushBinding>();
        push = binding.get();
        PushBinding::setInstance(std::move(binding));
        NorvoBackend::initialize(QUrl(StandIn::env().url), StandIn::env().anonKey);
        qputenv("NORVO_MEDIA_SERVICE_URL", StandIn::env().mediaServiceUrl.toUtf8());
    }

    void TearDown() override
    {
        push->unbindHangs = false;
        try {
            wait(AuthService::signOut()); // also forgets a kept profile
        } catch (...) {
        }
        NorvoBackend::shutdown();
        SecureStore::setInstance(nullptr);
        PushBinding::setInstance(nullptr);
    }

    template <typename T>
    static T wait(QCoro::Task<T> &&task, int hangMs = 60000)
    {
        return TaskWait::wait(std::move(task), hangMs);
    }

    // The message of an error of type E the task throws; empty (and a failure) otherwise.
    template <typename E, typename T>
    static QString messageOf(QCoro::Task<T> &&task)
    {
        try {
            wait(std::move(task));
        } catch (const E &e) {
            return e.message();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "another error: " << e.what();
            return {};
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    // The Arabic message of a NorvoError the task throws; empty (and a failure) otherwise.
    template <typename T>
    static QString norvoErrorOf(QCoro::Task<T> &&task)
    {
        return messageOf<NorvoError>(std::move(task));
    }

    // The message of the backend's refusal the task meets; empty (and a failure) otherwise.
    template <typename T>
    static QString backendErrorOf(QCoro::Task<T> &&task)
    {
        return messageOf<NorvoBackendError>(std::move(task));
    }

    // The code of a FirebaseAuthException the task throws; empty (and a failure) otherwise.
    template <typename T>
    static QString authCodeOf(QCoro::Task<T> &&task)
    {
        try {
            wait(std::move(task));
        } catch (const FirebaseAuthException &e) {
            return e.code();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "another error: " << e.what();
            return {};
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    static QString email(const QString &username) { return username + AppSettings::emailDomain(); }

    // A backend account; its user id.
    static QString account(const QString &mail, const QString &password)
    {
        return StandIn::createUser(mail, password).value(u"id"_s).toString();
    }

    static void seedUser(const QString &id, const QJsonObject &record) { StandIn::seedDocument(u"users"_s, id, record); }

    static QString currentUid()
    {
        const auto user = AuthService::auth().currentUser();
        return user ? user->uid() : QString();
    }

    // A stored document's data read past the client under test; empty when there is none.
    static QVariantMap stored(const QString &collection, const QString &id)
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data&path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection + u'/' + id));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        const QVariantList rows = NorvoJson::parse(result.body).toList();
        return rows.isEmpty() ? QVariantMap() : rows.first().toMap().value(u"data"_s).toMap();
    }

    // Whether a password signs the e-mail in at the backend (plain HTTP, not our client).
    static bool passwordWorks(const QString &mail, const QString &password)
    {
        return !StandIn::signIn(mail, password).isEmpty();
    }

    MemorySecureStore *secure = nullptr;
    RecordingPushBinding *push = nullptr;
};
