// The document store against a running stand-in:
//  - a where-query with a containment filter on a 10,000-document collection against a full read of
//    the same collection (the data column's GIN index should make the filtered read far faster);
//  - a live list of 5,000 documents applying 100 changes, one at a time.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_document_store [--documents N] [--stream N] [--changes N]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// collections of its own (named after the run) through the service key and leaves the rest alone.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_document_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QCoroTask>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

// A test control of the stand-in, waited for; the HTTP status (0: no answer).
int control(const Env &env, const QString &path, const QByteArray &body)
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(QUrl(env.url + u"/__test"_s + path));
    request.setRawHeader("apikey", env.serviceKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = nam->post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status / 100 != 2)
        out() << "control " << path << ": " << status << " " << reply->readAll() << Qt::endl;
    reply->deleteLater();
    return status;
}

bool seed(const Env &env, const QString &collection, int count, const std::function<QByteArray(int)> &data)
{
    for (int start = 0; start < count; start += 1000) {
        QByteArray body = "[";
        for (int i = start; i < qMin(count, start + 1000); ++i) {
            if (i > start)
                body += ',';
            body += R"({"collection":")" + collection.toUtf8() + R"(","id":"d)" + QByteArray::number(i)
                    + R"(","data":)" + data(i) + '}';
        }
        if (control(env, u"/documents"_s, body + ']') / 100 != 2)
            return false;
    }
    return true;
}

template <typename F>
double timeMs(F &&run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int documents = intArg(args, u"--documents"_s, 10000);
    const int streamed = intArg(args, u"--stream"_s, 5000);
    const int changes = qMin(intArg(args, u"--changes"_s, 100), streamed);

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString email = u"bench."_s + run + u"@dovrane.school"_s;
    const QByteArray user = QJsonDocument(QJsonObject{{u"email"_s, email}, {u"password"_s, u"bench-secret-1"_s}})
                                .toJson(QJsonDocument::Compact);
    if (control(*env, u"/users"_s, user) / 100 != 2)
        return 1;
    // The access rules close collections that have no rules: the bench's own are opened to the
    // signed-in bench account.
    const QString big = u"bench_where_"_s + run;
    const QString live = u"bench_stream_"_s + run;
    QJsonArray rules;
    for (const QString &collection : {big, live})
        for (const QString operation : {u"read"_s, u"create"_s, u"update"_s, u"delete"_s})
            rules.append(QJsonObject{{u"collection"_s, collection}, {u"operation"_s, operation}, {u"scope"_s, u"signed_in"_s}});
    if (control(*env, u"/access"_s, QJsonDocument(QJsonObject{{u"rules"_s, rules}}).toJson(QJsonDocument::Compact)) / 100 != 2)
        return 1;
    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, u"bench-secret-1"_s));
    } catch (const std::exception &e) {
        out() << "sign-in failed: " << e.what() << Qt::endl;
        return 1;
    }

    double ratio = 0;
    try {
        // 1. Filtered read against full read.
        const QByteArray padding = QByteArray(200, 'x');
        if (!seed(*env, big, documents, [&](int i) {
                return R"({"group":"g)" + QByteArray::number(i % 100) + R"(","i":)" + QByteArray::number(i)
                       + R"(,"name":"student )" + QByteArray::number(i) + R"(","note":")" + padding + "\"}";
            }))
            return 1;
        const QVariantMap filter{{u"group"_s, u"g7"_s}};
        await(NorvoDocumentStore::where(big, filter));   // warm up
        std::vector<double> filtered, full;
        qsizetype filteredRows = 0, fullRows = 0;
        for (int i = 0; i < 5; ++i) {
            filtered.push_back(timeMs([&] { filteredRows = await(NorvoDocumentStore::where(big, filter)).size(); }));
            full.push_back(timeMs([&] { fullRows = await(NorvoDocumentStore::all(big)).size(); }));
        }
        ratio = median(full) / qMax(median(filtered), 0.001);
        out() << "where (containment) on " << documents << " documents: " << filteredRows << " rows, median "
              << QString::number(median(filtered), 'f', 1) << " ms" << Qt::endl;
        out() << "full read of " << documents << " documents: " << fullRows << " rows, median "
              << QString::number(median(full), 'f', 1) << " ms" << Qt::endl;
        out() << "full / filtered: " << QString::number(ratio, 'f', 1) << "x" << Qt::endl;

        // 2. A live list applying changes.
        if (!seed(*env, live, streamed, [](int i) {
                return R"({"sectionId":"s1","v":0,"i":)" + QByteArray::number(i) + '}';
            }))
            return 1;
        QElapsedTimer first;
        first.start();
        auto stream = NorvoDocumentStore::streamCollection(live);
        int emissions = 0;
        qsizetype lastSize = -1;
        QVariant lastChanged;
        const QString lastId = u"d"_s + QString::number(changes - 1);
        double emitMs = 0;
        QObject::connect(stream.data(), &NorvoCollectionStream::documents, stream.data(),
                         [&](const QList<QVariantMap> &list) {
            QElapsedTimer t;
            t.start();
            ++emissions;
            lastSize = list.size();
            for (const QVariantMap &d : list)
                if (d.value(u"_documentId"_s).toString() == lastId) {
                    lastChanged = d.value(u"v"_s);
                    break;
                }
            emitMs += t.nsecsElapsed() / 1e6;
        });
        if (!waitUntil([&] { return emissions > 0; })) {
            out() << "the live list never came" << Qt::endl;
            return 1;
        }
        const double firstMs = first.nsecsElapsed() / 1e6;
        const int before = emissions;
        emitMs = 0;
        QElapsedTimer applying;
        applying.start();
        for (int i = 0; i < changes; ++i)
            await(NorvoDocumentStore::set(live, u"d"_s + QString::number(i),
                                          {{u"sectionId"_s, u"s1"_s}, {u"v"_s, 1}, {u"i"_s, i}}, false));
        const double writesMs = applying.nsecsElapsed() / 1e6;
        if (!waitUntil([&] { return lastChanged == QVariant(qint64(1)) && emissions - before >= changes; })) {
            out() << "the live list did not follow the changes (" << emissions - before << " lists)" << Qt::endl;
            return 1;
        }
        const double totalMs = applying.nsecsElapsed() / 1e6;
        out() << "live list of " << lastSize << " documents: first list after " << QString::number(firstMs, 'f', 1)
              << " ms" << Qt::endl;
        out() << changes << " changes: writes " << QString::number(writesMs, 'f', 1) << " ms, last change in the list after "
              << QString::number(totalMs, 'f', 1) << " ms, " << emissions - before << " lists, "
              << QString::number(totalMs / changes, 'f', 2) << " ms per change (listener time "
              << QString::number(emitMs, 'f', 1) << " ms)" << Qt::endl;
        stream.reset();
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return 1;
    }
    NorvoBackend::shutdown();

    if (ratio < 5) {
        out() << "FAIL: the filtered read is less than 5x faster than the full read" << Qt::endl;
        return 1;
    }
    return 0;
}
