#pragma once
// The stand-in's database reached straight through libpq (NORVO_STANDIN_PGCONN of its env file):
// for removing what a benchmark seeded where the API has no way to (accounts, recorded pushes) and
// for anchors that do the same work without the server. Link PostgreSQL::PostgreSQL.

#include "bench_kit.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace NorvoBench {

class Database
{
public:
    explicit Database(const QByteArray &conninfo)
        : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (!isOpen())
            out() << "database: " << error() << Qt::endl;
    }
    ~Database() { PQfinish(m_conn); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isOpen() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(); }

    // Runs one statement with text parameters ($1, $2...); false after an error, which it prints.
    // rows, when given, receives the answer's rows as texts.
    bool exec(const char *sql, const QList<QByteArray> &params = {}, QList<QStringList> *rows = nullptr)
    {
        std::vector<const char *> values;
        values.reserve(size_t(params.size()));
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *answer = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(answer);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok)
            out() << "database: " << QString::fromUtf8(PQresultErrorMessage(answer)).trimmed() << Qt::endl;
        else if (rows) {
            rows->clear();
            for (int r = 0; r < PQntuples(answer); ++r) {
                QStringList row;
                for (int c = 0; c < PQnfields(answer); ++c)
                    row << QString::fromUtf8(PQgetvalue(answer, r, c));
                rows->append(row);
            }
        }
        PQclear(answer);
        return ok;
    }

private:
    PGconn *m_conn;
};

// A LIKE pattern for the texts that begin with prefix, its own "%", "_" and "\\" taken literally.
inline QString startingWith(QString prefix)
{
    prefix.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return prefix + u'%';
}

// A LIKE pattern for exactly this text.
inline QString exactly(const QString &text)
{
    return startingWith(text).chopped(1);
}

// What a benchmark seeded, to be removed at its end (and before, should an interrupted run have
// left it): documents by path pattern (LIKE; see startingWith), accounts by e-mail (their
// sessions go with them), recorded pushes whose recipients or body mention a mark (the run id),
// the access rules the /__test/access control added for the named collections, and the documents
// of the markedIn collections whose data mentions the mark (what the code under test wrote under
// ids of its own: notices, logs).
struct Seeded
{
    QStringList pathPatterns;
    QStringList emails;
    QString mark;
    QStringList accessCollections;
    QStringList markedIn;
};

inline bool removeSeeded(const Env &env, const Seeded &seeded)
{
    if (env.pgConn.isEmpty()) {
        out() << "cleanup: the env file names no database (NORVO_STANDIN_PGCONN)" << Qt::endl;
        return false;
    }
    Database db(env.pgConn);
    if (!db.isOpen())
        return false;
    bool ok = true;
    for (const QString &pattern : seeded.pathPatterns)
        ok = db.exec("DELETE FROM public.norvo_documents WHERE path LIKE $1", {pattern.toUtf8()}) && ok;
    for (const QString &email : seeded.emails)
        ok = db.exec("DELETE FROM norvo_auth.users WHERE email = lower($1)", {email.toUtf8()}) && ok;
    if (!seeded.mark.isEmpty()) {
        ok = db.exec("DELETE FROM norvo_local.pushes WHERE strpos(recipients::text || body::text, $1) > 0",
                     {seeded.mark.toUtf8()})
            && ok;
        for (const QString &collection : seeded.markedIn)
            ok = db.exec("DELETE FROM public.norvo_documents WHERE collection_path = $1 AND strpos(data::text, $2) > 0",
                         {collection.toUtf8(), seeded.mark.toUtf8()})
                && ok;
    }
    for (const QString &collection : seeded.accessCollections)
        ok = db.exec("DELETE FROM norvo_access.rules WHERE added_by_test AND collection = $1", {collection.toUtf8()}) && ok;
    return ok;
}

} // namespace NorvoBench
