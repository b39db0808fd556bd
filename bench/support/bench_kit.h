#pragma once
// What the benchmarks that drive the client against a running stand-in share: the output, the
// stand-in's env file, waiting on the event loop and on coroutines, medians and arguments.

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace NorvoBench {

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The stand-in's address and keys, from the env file `tests/support/standin.sh start` writes.
struct Env
{
    QString url;
    QByteArray anonKey;
    QByteArray serviceKey;
    QByteArray pgConn; // the stand-in's database (libpq connection string), for cleanup and anchors
};

inline std::optional<Env> readEnv(const QString &file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Env e;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (key == "NORVO_BACKEND_URL")
            e.url = QString::fromUtf8(value);
        else if (key == "NORVO_BACKEND_ANON_KEY")
            e.anonKey = value;
        else if (key == "NORVO_SERVICE_ROLE_KEY")
            e.serviceKey = value;
        else if (key == "NORVO_STANDIN_PGCONN")
            e.pgConn = value;
    }
    if (e.url.isEmpty() || e.anonKey.isEmpty() || e.serviceKey.isEmpty())
        return std::nullopt;
    return e;
}

// A test control of the stand-in (POST /__test/<path> with the service key), waited for; its JSON
// answer, or nothing after a failure, which it prints.
inline std::optional<QJsonValue> control(const Env &env, const QString &path, const QJsonValue &body)
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(QUrl(env.url + QStringLiteral("/__test") + path));
    request.setRawHeader("apikey", env.serviceKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = nam->post(request, bytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    if (status / 100 != 2) {
        out() << "control " << path << ": " << status << " " << answer << Qt::endl;
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// The env of the stand-in NORVO_STANDIN_ENV names; nothing, after saying so, when there is none.
inline std::optional<Env> standInEnv()
{
    auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env)
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
    return env;
}

// A sign-in account of the stand-in made for one run, with its password; nothing after a failure.
struct Account
{
    QString email;
    QString password;
    QString uid;
};

inline std::optional<Account> makeAccount(const Env &env, const QString &email)
{
    Account account{email, QStringLiteral("bench-secret-1"), {}};
    const auto created = control(env, QStringLiteral("/users"),
                                 QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), account.password}});
    if (!created)
        return std::nullopt;
    account.uid = created->toObject().value(QStringLiteral("id")).toString();
    return account;
}

// A document for the seeding control.
inline QJsonObject document(const QString &collection, const QString &id, const QJsonObject &data)
{
    return {{QStringLiteral("collection"), collection}, {QStringLiteral("id"), id}, {QStringLiteral("data"), data}};
}

// Seeds documents through the service role, 500 a request.
inline bool seed(const Env &env, const QJsonArray &documents)
{
    for (qsizetype start = 0; start < documents.size(); start += 500) {
        QJsonArray chunk;
        for (qsizetype i = start; i < qMin(documents.size(), start + 500); ++i)
            chunk.append(documents.at(i));
        if (!control(env, QStringLiteral("/documents"), chunk))
            return false;
    }
    return true;
}

// Deletes a run's documents of one collection whose ids begin with idPrefix, through the service
// key (the seeding control only writes); false after a failure, which it prints.
inline bool deleteSeeded(const Env &env, const QString &collection, const QString &idPrefix)
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    QUrl url(env.url + QStringLiteral("/rest/v1/norvo_documents"));
    url.setQuery(QStringLiteral("collection_path=eq.") + collection + QStringLiteral("&document_id=like.") + idPrefix
                 + QStringLiteral("*"));
    QNetworkRequest request(url);
    request.setRawHeader("apikey", env.serviceKey);
    request.setRawHeader("Authorization", "Bearer " + env.serviceKey);
    QNetworkReply *reply = nam->deleteResource(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (status / 100 != 2)
        out() << "clean-up of " << collection << " failed: " << status << " " << reply->readAll() << Qt::endl;
    return status / 100 == 2;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The q-quantile (0..1) by nearest rank: p99 of 40 rounds is the highest but none.
inline double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// One figure of a benchmark beside its anchor (what the same work costs without our code), as the
// line scripts/bench gathers into its table:
//   RESULT<TAB>figure<TAB>value<TAB>unit<TAB>anchor<TAB>anchorValue<TAB>ratio
// An anchor of 0 (or no anchor) prints "-" for the ratio.
inline void result(const QString &figure, double value, const QString &unit, const QString &anchor = {},
                   double anchorValue = 0)
{
    const QString ratio = anchorValue > 0 ? QString::number(value / anchorValue, 'f', 2) : QStringLiteral("-");
    out() << "RESULT\t" << figure << '\t' << QString::number(value, 'f', 2) << '\t' << unit << '\t'
          << (anchor.isEmpty() ? QStringLiteral("-") : anchor) << '\t'
          << (anchorValue > 0 ? QString::number(anchorValue, 'f', 2) : QStringLiteral("-")) << '\t' << ratio << Qt::endl;
}

// A timing over rounds as its p50 and, when there are rounds enough for it to mean something (20),
// its p99, each beside the same quantile of the anchor's rounds (none when anchorMs is empty).
inline void timing(const QString &figure, const std::vector<double> &ms, const QString &anchor = {},
                   const std::vector<double> &anchorMs = {}, const QString &unit = QStringLiteral("ms"))
{
    const auto anchorAt = [&](double q) { return anchorMs.empty() ? 0.0 : percentile(anchorMs, q); };
    const auto named = [&](const QString &quantile) {
        return anchor.isEmpty() ? QString() : anchor + u' ' + quantile;
    };
    result(figure + QStringLiteral(" p50"), percentile(ms, 0.5), unit, named(QStringLiteral("p50")), anchorAt(0.5));
    if (ms.size() >= 20)
        result(figure + QStringLiteral(" p99"), percentile(ms, 0.99), unit, named(QStringLiteral("p99")), anchorAt(0.99));
}

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 300000)
{
    QEventLoop loop;
    QTimer hang;
    hang.setSingleShot(true);
    hang.start(timeoutMs);
    while (!done() && hang.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Waits for a task and passes on its exception (QCoro::waitFor would wait for ever instead).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!waitUntil([&] { return done; }))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    await([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

inline int intArg(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace NorvoBench
