#include "rpc_api.h"

#include "rest_api.h"
#include "rest_error.h"
#include "rest_preferences.h"
#include "sql_builder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

struct Argument
{
    QString name;
    QString type;
    bool variadic = false;
};

// One function of that name, as the catalog describes it.
struct Candidate
{
    QList<Argument> inputs;
    int defaults = 0;   // the last `defaults` inputs may be left out
    bool returnsSet = false;
    bool returnsVoid = false;
    bool readOnly = false;
    QByteArray statementTimeout; // the function's own statement_timeout setting, if any

    bool takesWholeBody() const
    {
        return inputs.size() == 1 && (inputs.first().type == u"json" || inputs.first().type == u"jsonb");
    }
    bool accepts(const QSet<QString> &given) const
    {
        QSet<QString> names;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            if (inputs.at(i).name.isEmpty())
                return false;
            names.insert(inputs.at(i).name);
            if (i < inputs.size() - defaults && !given.contains(inputs.at(i).name))
                return false;
        }
        for (const QString &g : given)
            if (!names.contains(g))
                return false;
        return true;
    }
};

QList<Candidate> _candidates(Database &db, const QString &name)
{
    const DbResult r = db.exec(
        "SELECT coalesce(json_agg(json_build_object("
        "  'retset', p.proretset, 'void', p.prorettype = 'void'::regtype, 'defaults', p.pronargdefaults,"
        "  'readonly', p.provolatile <> 'v',"
        "  'timeout', (SELECT substr(c, length('statement_timeout=') + 1) FROM unnest(p.proconfig) c"
        "              WHERE c LIKE 'statement\\_timeout=%' LIMIT 1),"
        "  'args', (SELECT coalesce(json_agg(json_build_object('name', coalesce(a.name, ''),"
        "       'type', format_type(a.type, NULL), 'mode', coalesce(a.mode::text, 'i')) ORDER BY a.ord), '[]')"
        "     FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]), p.proargnames, p.proargmodes::text[])"
        "          WITH ORDINALITY AS a(type, name, mode, ord))) ORDER BY p.oid), '[]')::text "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = 'public' AND p.proname = $1 AND p.prokind = 'f'",
        {name});
    QList<Candidate> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(r.scalar()).array()) {
        const QJsonObject o = v.toObject();
        Candidate c;
        c.returnsSet = o.value("retset").toBool();
        c.returnsVoid = o.value("void").toBool();
        c.defaults = o.value("defaults").toInt();
        c.readOnly = o.value("readonly").toBool();
        c.statementTimeout = o.value("timeout").toString().toUtf8();
        for (const QJsonValue &a : o.value("args").toArray()) {
            const QJsonObject arg = a.toObject();
            const QString mode = arg.value("mode").toString();
            if (mode == u"i" || mode == u"b" || mode == u"v")
                c.inputs.append({arg.value("name").toString(), arg.value("type").toString(), mode == u"v"});
        }
        out.append(c);
    }
    return out;
}

RestError _notFound(const QString &name, const QStringList &given)
{
    QStringList sorted = given;
    sorted.sort();
    const QString list = sorted.join(u", "_s);
    return RestError{404, u"PGRST202"_s,
                     u"Could not find the function public.%1(%2) in the schema cache"_s.arg(name, list),
                     u"Searched for the function public.%1 with parameter%2 %3 or with a single unnamed json/jsonb "
                     u"parameter, but no matches were found in the schema cache."_s
                         .arg(name, sorted.size() == 1 ? QString() : u"s"_s, list.isEmpty() ? u"none"_s : list),
                     QJsonValue::Null};
}

} // namespace

RpcApi::RpcApi(BackendContext &ctx)
    : ApiModule(ctx)
{
}

ApiResponse RpcApi::handle(const ApiRequest &request, const QString &subPath)
{
    if (auto refusal = RestApi::refuseCaller(request))
        return *refusal;
    if (auto refusal = RestApi::refuseProfile(request))
        return *refusal;
    const QString name = subPath.mid(1);
    if (name.isEmpty() || name.contains(u'/'))
        return ApiResponse::restError(404, u"PGRST125"_s, u"Invalid path specified in request URL"_s);
    // The sign-in's e-mail look-up takes any user name: its calls count with the sign-ins of the
    // address, so that it lists no names faster than guessing passwords would.
    if (name == u"norvo_sign_in_email_v1"_s
        && !m_ctx.authRequests.take(request.peer, m_ctx.options.authRateLimit, m_ctx.options.authRateWindowSeconds * 1000,
                                    QDateTime::currentMSecsSinceEpoch()))
        return ApiResponse::authError(429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    if (!isGet && request.method != "POST")
        return ApiResponse::restError(405, u"PGRST117"_s,
                                      u"Unsupported HTTP method: %1"_s.arg(QString::fromLatin1(request.method)));
    const RestPreferences prefer = RestPreferences::of(request);

    try {
        // The arguments as one JSON object text: the body as sent (numbers keep their form), or
        // the query string of a GET.
        QByteArray args = "{}";
        QSet<QString> given;
        if (isGet) {
            QJsonObject o;
            for (const auto &item : request.query.queryItems(QUrl::FullyEncoded)) {
                const QString key = QUrl::fromPercentEncoding(item.first.toUtf8());
                if (key != u"apikey")
                    o.insert(key, QUrl::fromPercentEncoding(item.second.toUtf8().replace('+', ' ')));
            }
            args = QJsonDocument(o).toJson(QJsonDocument::Compact);
            for (auto it = o.begin(); it != o.end(); ++it)
                given.insert(it.key());
        } else if (!request.body.trimmed().isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                throw RestError{400, u"PGRST102"_s, u"Empty or invalid json"_s,
                                error.error != QJsonParseError::NoError ? QJsonValue(error.errorString())
                                                                        : QJsonValue(u"the body must be a JSON object"_s),
                                QJsonValue::Null};
            args = request.body;
            const QStringList keys = doc.object().keys();
            given = QSet<QString>(keys.begin(), keys.end());
        }

        const QList<Candidate> candidates = _candidates(*m_ctx.db, name);
        const Candidate *chosen = nullptr;
        bool wholeBody = false;
        for (const Candidate &c : candidates) {
            if (prefer.singleObjectParams ? c.takesWholeBody() : c.accepts(given)) {
                chosen = &c;
                wholeBody = prefer.singleObjectParams;
                break;
            }
        }
        if (!chosen && !given.isEmpty()) {
            for (const Candidate &c : candidates) {
                if (c.takesWholeBody() && c.inputs.first().name.isEmpty()) {
                    chosen = &c;
                    wholeBody = true;
                    break;
                }
            }
        }
        if (!chosen)
            throw _notFound(name, given.values());

        return runAsCaller(m_ctx, request.caller, [&] {
            if (isGet)
                m_ctx.db->exec("SET TRANSACTION READ ONLY");
            // As the hosted REST layer does, a function's own statement_timeout replaces the
            // role's for the transaction of its call: set inside the function it would come too
            // late for the statement already running.
            if (!chosen->statementTimeout.isEmpty())
                m_ctx.db->exec("SELECT set_config('statement_timeout', $1, true)", {chosen->statementTimeout});
            SqlBuilder b;
            QByteArray from;
            QByteArrayList call;
            if (wholeBody) {
                call << b.param(args) + "::" + chosen->inputs.first().type.toUtf8();
            } else {
                QByteArrayList definitions;
                for (const Argument &a : chosen->inputs) {
                    if (!given.contains(a.name))
                        continue;
                    const QByteArray quoted = SqlBuilder::quoteIdent(a.name);
                    definitions << quoted + ' ' + a.type.toUtf8();
                    call << QByteArray(a.variadic ? "VARIADIC " : "") + quoted + " => _a." + quoted;
                }
                if (!definitions.isEmpty())
                    from = "jsonb_to_record(" + b.param(args) + "::jsonb) AS _a(" + definitions.join(", ") + ") CROSS JOIN LATERAL ";
            }
            from += "public." + SqlBuilder::quoteIdent(name) + '(' + call.join(", ") + ") AS _r";
            if (chosen->returnsVoid) {
                b << "SELECT NULL FROM " << from;
                m_ctx.db->exec(b.sql(), b.params());
                return ApiResponse::empty(204);
            }
            if (chosen->returnsSet)
                b << "SELECT coalesce(json_agg(_s._r), '[]'::json)::text, count(*) FROM (SELECT _r FROM " << from
                  << " LIMIT " << QByteArray::number(RestApi::kMaxRows) << ") _s";
            else
                b << "SELECT to_json(_r)::text, 1 FROM " << from;
            const DbResult r = m_ctx.db->exec(b.sql(), b.params());
            QByteArray out = r.rows.isEmpty() || r.nulls.first().first() ? QByteArray("null") : r.rows.first().first();
            if (chosen->returnsSet && RestApi::wantsSingleObject(request))
                out = RestApi::singleObject(out, r.rows.first().at(1).toLongLong());
            return ApiResponse::rawJson(200, out);
        });
    } catch (const RestError &e) {
        return e.response();
    } catch (const DbError &e) {
        return RestError::fromDb(e, request.caller).response();
    }
}
