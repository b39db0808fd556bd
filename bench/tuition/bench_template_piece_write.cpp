// One piece of a school's letterhead template written to a running stand-in, as the template
// screen's upload writes it: a document whose bytes field holds 665,600 bytes as a list of numbers
// (about 2.4 MB of JSON),
//  - signed in as the system administrator: the REST upsert over HTTP, timed to its answer;
//  - anchor: the same document inserted by the database owner over libpq, one plain INSERT of the
//    same JSON (the row policies and the signed-in checks of the write guard do not run for it).
// Every round writes a new piece id, as each upload does; the two kinds of rounds alternate, so
// that the machine's load weighs on both alike. Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_template_piece_write [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// an administrator named after the run and removes it and every piece it wrote at the end.
#include "tuition/school_pdf_template_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

QNetworkAccessManager &pieceWriteNetwork()
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    return *nam;
}

// One request waited for: its status, and its body in *answer.
int pieceWriteRequest(QNetworkRequest request, const QByteArray &method, const QByteArray &body, QByteArray *answer)
{
    QNetworkReply *reply = pieceWriteNetwork().sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    *answer = reply->readAll();
    reply->deleteLater();
    return status;
}

// The access token of a password sign-in, or nothing (and a line).
std::optional<QByteArray> pieceWriteSignIn(const Env &env, const QString &email, const QString &password)
{
    QNetworkRequest request(QUrl(env.url + u"/auth/v1/token?grant_type=password"_s));
    request.setRawHeader("apikey", env.anonKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QByteArray answer;
    const int status = pieceWriteRequest(
        request, "POST",
        QJsonDocument(QJsonObject{{u"email"_s, email}, {u"password"_s, password}}).toJson(QJsonDocument::Compact), &answer);
    const QByteArray token = QJsonDocument::fromJson(answer).object().value(u"access_token"_s).toString().toUtf8();
    if (status != 200 || token.isEmpty()) {
        out() << "sign-in failed: " << status << " " << answer.left(300) << Qt::endl;
        return std::nullopt;
    }
    return token;
}

// The row the document store upserts for one piece: path, collection, id, data and updated_at.
QJsonObject pieceWriteRow(const QString &school, const QString &id, const QByteArray &bytes)
{
    QJsonArray numbers;
    for (char c : bytes)
        numbers.append(int(quint8(c)));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QJsonObject data{{u"schoolId"_s, school},  {u"templateType"_s, u"report"_s}, {u"version"_s, 1},
                           {u"index"_s, 0},          {u"chunkCount"_s, 1},             {u"bytes"_s, numbers},
                           {u"createdAt"_s, now}};
    return {{u"path"_s, SchoolPdfTemplateService::piecesCollection + u'/' + id},
            {u"collection_path"_s, SchoolPdfTemplateService::piecesCollection},
            {u"document_id"_s, id},
            {u"data"_s, data},
            {u"updated_at"_s, now}};
}

// One statement as the database owner with text parameters; false (and a line) when it fails.
bool pieceWriteSql(PGconn *conn, const char *statement, const QList<QByteArray> &params = {})
{
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    PGresult *res = PQexecParams(conn, statement, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    if (!ok)
        out() << "sql failed: " << PQresultErrorMessage(res) << Qt::endl;
    PQclear(res);
    return ok;
}

double pieceWriteElapsed(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = qMax(2, intArg(app.arguments(), u"--rounds"_s, 20));
    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env || env->pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    PGconn *conn = PQconnectdb(env->pgConn.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        out() << "the database does not answer: " << PQerrorMessage(conn) << Qt::endl;
        PQfinish(conn);
        return 1;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_piece_"_s + run;
    const QString email = u"bench.pieces."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    QByteArray bytes(SchoolPdfTemplateService::pieceBytes, Qt::Uninitialized);
    QRandomGenerator random(11); // a PDF's streams are compressed: every byte value comes about as often
    for (char &b : bytes)
        b = char(random.bounded(256));

    int status = 0;
    QString adminId;
    std::vector<double> signedIn, owner;
    qsizetype bodyBytes = 0;
    try {
        const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
        if (!created)
            throw std::runtime_error("the administrator's account was not made");
        adminId = created->toObject().value(u"id"_s).toString();
        if (!control(*env, u"/documents"_s,
                     QJsonArray{document(u"users"_s, adminId, {{u"role"_s, u"superAdmin"_s}, {u"email"_s, email},
                                                               {u"fullName"_s, u"مدير القياس"_s}})}))
            throw std::runtime_error("the administrator's profile was not seeded");
        const auto token = pieceWriteSignIn(*env, email, password);
        if (!token)
            throw std::runtime_error("the administrator could not sign in");

        QNetworkRequest request(QUrl(env->url + u"/rest/v1/norvo_documents?on_conflict=path"_s));
        request.setRawHeader("apikey", env->anonKey);
        request.setRawHeader("Authorization", "Bearer " + *token);
        request.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const char *plainInsert = "INSERT INTO public.norvo_documents (path, collection_path, document_id, data, updated_at) "
                                  "SELECT _j.path, _j.collection_path, _j.document_id, _j.data, _j.updated_at "
                                  "FROM jsonb_populate_record(NULL::public.norvo_documents, $1::jsonb) AS _j";
        for (int r = 0; r < rounds; ++r) {
            const QString userId = school + u"_user_"_s + QString::number(r);
            const QByteArray userBody = QJsonDocument(pieceWriteRow(school, userId, bytes)).toJson(QJsonDocument::Compact);
            bodyBytes = userBody.size();
            QByteArray answer;
            QElapsedTimer timer;
            timer.start();
            const int written = pieceWriteRequest(request, "POST", userBody, &answer);
            signedIn.push_back(pieceWriteElapsed(timer));
            if (written / 100 != 2) {
                out() << "signed-in write: " << written << " " << answer.left(300) << Qt::endl;
                throw std::runtime_error("the signed-in write failed");
            }

            const QString ownerId = school + u"_owner_"_s + QString::number(r);
            const QByteArray ownerBody = QJsonDocument(pieceWriteRow(school, ownerId, bytes)).toJson(QJsonDocument::Compact);
            timer.restart();
            const bool inserted = pieceWriteSql(conn, plainInsert, {ownerBody});
            owner.push_back(pieceWriteElapsed(timer));
            if (!inserted)
                throw std::runtime_error("the owner's insert failed");
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }

    const QByteArray pieces = SchoolPdfTemplateService::piecesCollection.toUtf8();
    const QByteArray prefix = school.toUtf8() + "\\_%";
    bool cleaned = pieceWriteSql(conn, "DELETE FROM public.norvo_documents WHERE collection_path = $1 AND document_id LIKE $2",
                                 {pieces, prefix});
    if (!adminId.isEmpty()) {
        cleaned = pieceWriteSql(conn, "DELETE FROM public.norvo_documents WHERE path = $1", {"users/" + adminId.toUtf8()})
                  && cleaned;
        cleaned = pieceWriteSql(conn, "DELETE FROM norvo_auth.users WHERE id::text = $1", {adminId.toUtf8()}) && cleaned;
    }
    if (!cleaned)
        out() << "clean-up incomplete" << Qt::endl;
    PQfinish(conn);
    if (status != 0)
        return status;

    out() << "template piece write, " << bytes.size() << " bytes as " << bodyBytes << " bytes of JSON, " << rounds
          << " rounds" << Qt::endl;
    timing(u"template piece write signed in (REST upsert)"_s, signedIn, u"owner's plain insert"_s, owner);
    return 0;
}
