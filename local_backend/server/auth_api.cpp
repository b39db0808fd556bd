#include "auth_api.h"

#include "auth_store.h"
#include "database.h"
#include "jwt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

ApiResponse _refuse(const AuthFailure &f)
{
    return ApiResponse::authError(f.status, f.errorCode, f.message, f.extra);
}

// The body as a JSON object; an empty body counts as {}.
std::optional<QJsonObject> _bodyObject(const ApiRequest &request)
{
    if (request.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

ApiResponse _badJson()
{
    return ApiResponse::authError(400, u"bad_json"_s, u"Could not parse request body as JSON"_s);
}

// The raw JSON text of one member of the body, so that numbers in metadata keep their form.
QByteArray _memberJson(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    if (!v.isObject())
        return "{}";
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

QString _issuer(const ApiRequest &request)
{
    QUrl base = request.url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (base.host().isEmpty())
        return u"/auth/v1"_s;
    return base.toString(QUrl::FullyEncoded) + u"/auth/v1"_s;
}

// The signed-in user of the request's Bearer token, or the auth service's refusal.
struct TokenUser
{
    QString userId;
    QString sessionId;
    std::optional<ApiResponse> refusal;
};

TokenUser _tokenUser(const ApiRequest &request, AuthStore &store)
{
    TokenUser out;
    const Caller &c = request.caller;
    if (!c.tokenError.isEmpty()) {
        const QString text = c.tokenError == u"JWT expired"
            ? u"invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"_s
            : c.tokenError;
        out.refusal = ApiResponse::authError(403, u"bad_jwt"_s, text);
        return out;
    }
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty()) {
        out.refusal = ApiResponse::authError(401, u"no_authorization"_s, u"This endpoint requires a Bearer token"_s);
        return out;
    }
    if (!c.isUser()) {
        out.refusal = ApiResponse::authError(403, u"bad_jwt"_s, u"invalid claim: missing sub claim"_s);
        return out;
    }
    if (store.userJson(c.userId).isEmpty()) {
        out.refusal = ApiResponse::authError(403, u"user_not_found"_s, u"User from sub claim in JWT does not exist"_s);
        return out;
    }
    if (!c.sessionId.isEmpty() && !store.sessionExists(c.sessionId)) {
        out.refusal = ApiResponse::authError(403, u"session_not_found"_s,
                                             u"Session from session_id claim in JWT does not exist"_s);
        return out;
    }
    out.userId = c.userId;
    out.sessionId = c.sessionId;
    return out;
}

ApiResponse _notFound()
{
    return ApiResponse::authError(404, u"not_found"_s, u"Not Found"_s);
}

// A users record that keeps a password and has no sign-in account yet gets its account here when
// the typed password is the stored one: the stored password never has to leave the server for a
// client to compare it. The record is found as the client's sign-in finds it: by its e-mail, or,
// without one, by its user name at a synthetic domain.
void _openAccountOfRecord(Database &db, AuthStore &store, const QString &email, const QString &password)
{
    const QString mail = AuthStore::normaliseEmail(email);
    if (!db.exec("SELECT 1 FROM norvo_auth.users WHERE email = $1", {mail}).rows.isEmpty())
        return;
    const DbResult record = db.exec(
        "SELECT 1 FROM public.norvo_documents d "
        "WHERE d.collection_path = 'users' AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb "
        "AND lower(coalesce(d.data ->> 'isActive', 'true')) <> 'false' "
        "AND coalesce(d.data ->> 'password', '') <> '' AND d.data ->> 'password' = $2 "
        "AND norvo_access.record_of_email(d.data, $1) "
        "LIMIT 1",
        {mail, password});
    if (!record.rows.isEmpty())
        store.createUser(mail, password, "{}", true);
}

} // namespace

AuthApi::AuthApi(BackendContext &ctx)
    : ApiModule(ctx)
{
}

ApiResponse AuthApi::handle(const ApiRequest &request, const QString &subPath)
{
    // Sign-ins and sign-ups count per address, failed ones too: that is what stops guessing.
    const bool limited = request.method == "POST"
        && (subPath == u"/signup" || (subPath == u"/token" && request.queryValue(u"grant_type"_s) == u"password"));
    if (limited
        && !m_ctx.authRequests.take(request.peer, m_ctx.options.authRateLimit, m_ctx.options.authRateWindowSeconds * 1000,
                                    QDateTime::currentMSecsSinceEpoch()))
        return ApiResponse::authError(429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
    AuthStore store(*m_ctx.db);
    try {
        if (subPath == u"/token" && request.method == "POST")
            return token(request, store);
        if (subPath == u"/signup" && request.method == "POST")
            return signUp(request, store);
        if (subPath == u"/user" && (request.method == "GET" || request.method == "PUT"))
            return user(request, store);
        if (subPath == u"/logout" && request.method == "POST")
            return logout(request, store);
        if (subPath == u"/settings" && request.method == "GET")
            return ApiResponse::json(200, QJsonObject{
                {"external", QJsonObject{{"email", true}, {"phone", false}}},
                {"disable_signup", false},
                {"mailer_autoconfirm", !m_ctx.options.requireEmailConfirmation},
                {"phone_autoconfirm", false}});
        if (subPath == u"/health" && request.method == "GET")
            return ApiResponse::json(200, QJsonObject{{"name", u"GoTrue"_s}, {"description", u"local stand-in"_s}});
        return _notFound();
    } catch (const AuthFailure &f) {
        return _refuse(f);
    } catch (const DbError &e) {
        qDebug().noquote() << "AuthApi:" << e.sqlState << e.message;
        return ApiResponse::authError(500, u"unexpected_failure"_s, u"Database error"_s);
    }
}

ApiResponse AuthApi::token(const ApiRequest &request, AuthStore &store)
{
    const QString grant = request.queryValue(u"grant_type"_s);
    const auto body = _bodyObject(request);
    if (!body)
        return _badJson();
    if (grant == u"password") {
        const QString email = body->value("email").toString();
        const QString password = body->value("password").toString();
        if (email.trimmed().isEmpty() && body->value("phone").toString().isEmpty())
            return ApiResponse::authError(400, u"validation_failed"_s, u"missing email or phone"_s);
        if (password.isEmpty())
            return ApiResponse::authError(400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
        _openAccountOfRecord(*m_ctx.db, store, email, password);
        const QString userId = store.checkCredentials(email, password);
        const AuthStore::Session s = store.createSession(userId);
        return sessionAnswer(request, store, s.id, s.userId, s.refreshToken);
    }
    if (grant == u"refresh_token") {
        const AuthStore::Session s = store.refresh(body->value("refresh_token").toString().toUtf8(),
                                                      m_ctx.options.refreshTokenReuseSeconds);
        return sessionAnswer(request, store, s.id, s.userId, s.refreshToken);
    }
    return ApiResponse::authError(400, u"validation_failed"_s, u"unsupported_grant_type"_s);
}

ApiResponse AuthApi::signUp(const ApiRequest &request, AuthStore &store)
{
    const auto body = _bodyObject(request);
    if (!body)
        return _badJson();
    const bool confirmed = !m_ctx.options.requireEmailConfirmation;
    // The administrator's account is made when the system is set up, never by a sign-up.
    if (!m_ctx.db->exec("SELECT 1 FROM norvo_access.administrator_emails WHERE email = $1",
                        {AuthStore::normaliseEmail(body->value("email").toString())}).rows.isEmpty())
        return ApiResponse::authError(403, u"signup_disabled"_s, u"Signups not allowed for this address"_s);
    // A users record waiting for its sign-in account is opened only by whoever knows the password
    // it keeps (its provisioner, or the password grant); anyone else would inherit its role.
    const QString mail = AuthStore::normaliseEmail(body->value("email").toString());
    if (m_ctx.db->exec("SELECT 1 FROM norvo_auth.users WHERE email = $1", {mail}).rows.isEmpty()
        && !m_ctx.db->exec(
                "SELECT 1 FROM public.norvo_documents d "
                "WHERE d.collection_path = 'users' AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb "
                "AND norvo_access.record_of_email(d.data, $1) "
                "AND (coalesce(d.data ->> 'password', '') = '' OR d.data ->> 'password' <> $2) LIMIT 1",
                {mail, body->value("password").toString()}).rows.isEmpty())
        return ApiResponse::authError(403, u"signup_disabled"_s, u"Signups not allowed for this address"_s);
    const QString userId = store.createUser(body->value("email").toString(), body->value("password").toString(),
                                            _memberJson(*body, u"data"_s), confirmed);
    if (!confirmed)
        return ApiResponse::rawJson(200, store.userJson(userId));
    const AuthStore::Session s = store.createSession(userId);
    return sessionAnswer(request, store, s.id, s.userId, s.refreshToken);
}

ApiResponse AuthApi::user(const ApiRequest &request, AuthStore &store)
{
    const TokenUser who = _tokenUser(request, store);
    if (who.refusal)
        return *who.refusal;
    if (request.method == "PUT") {
        const auto body = _bodyObject(request);
        if (!body)
            return _badJson();
        if (body->contains("email")) {
            const QJsonObject current = QJsonDocument::fromJson(store.userJson(who.userId)).object();
            if (AuthStore::normaliseEmail(body->value("email").toString()) != current.value("email").toString())
                return ApiResponse::authError(422, u"validation_failed"_s,
                                              u"Changing the e-mail address is not supported"_s);
        }
        if (body->contains("password")) {
            const QJsonValue pw = body->value("password");
            if (!pw.isString())
                return ApiResponse::authError(422, u"validation_failed"_s, u"Password must be a string"_s);
            store.setPassword(who.userId, pw.toString());
        }
        if (body->value("data").isObject())
            store.mergeMetadata(who.userId, _memberJson(*body, u"data"_s));
    }
    return ApiResponse::rawJson(200, store.userJson(who.userId));
}

ApiResponse AuthApi::logout(const ApiRequest &request, AuthStore &store)
{
    QString scope = request.queryValue(u"scope"_s);
    if (scope.isEmpty())
        scope = u"global"_s;
    if (scope != u"global" && scope != u"local" && scope != u"others")
        return ApiResponse::authError(400, u"validation_failed"_s,
                                      u"Unsupported logout scope \"%1\""_s.arg(scope));
    const TokenUser who = _tokenUser(request, store);
    if (who.refusal)
        return *who.refusal;
    store.endSessions(who.userId, who.sessionId, scope);
    return ApiResponse::empty(204);
}

ApiResponse AuthApi::sessionAnswer(const ApiRequest &request, AuthStore &store, const QString &sessionId,
                                   const QString &userId, const QByteArray &refreshToken)
{
    const QByteArray userText = store.userJson(userId);
    const QJsonObject user = QJsonDocument::fromJson(userText).object();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 lifetime = m_ctx.options.jwtLifetimeSeconds;
    const QJsonObject claims{
        {"iss", _issuer(request)},
        {"sub", userId},
        {"aud", u"authenticated"_s},
        {"exp", now + lifetime},
        {"iat", now},
        {"email", user.value("email")},
        {"phone", u""_s},
        {"app_metadata", user.value("app_metadata")},
        {"user_metadata", user.value("user_metadata")},
        {"role", u"authenticated"_s},
        {"aal", u"aal1"_s},
        {"amr", QJsonArray{QJsonObject{{"method", u"password"_s}, {"timestamp", now}}}},
        {"session_id", sessionId},
        {"is_anonymous", false},
    };
    const QJsonObject head{
        {"access_token", QString::fromLatin1(Jwt::sign(claims, m_ctx.options.jwtSecret))},
        {"token_type", u"bearer"_s},
        {"expires_in", lifetime},
        {"expires_at", now + lifetime},
        {"refresh_token", QString::fromLatin1(refreshToken)},
    };
    // The user record goes in as the database wrote it.
    QByteArray body = QJsonDocument(head).toJson(QJsonDocument::Compact);
    body.chop(1);
    body += ",\"user\":" + userText + '}';
    return ApiResponse::rawJson(200, body);
}
