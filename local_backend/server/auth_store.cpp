#include "auth_store.h"

#include "database.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMinPasswordLength = 6;
constexpr int kMaxPasswordBytes = 72; // bcrypt ignores whatever comes after

QByteArray _newRefreshToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray _hash(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// A successor token XOR-ed with a key stream that only the holder of the old token can make.
// Each token seals exactly one successor, so a stream is never used twice.
QByteArray _xorWithStream(QByteArray bytes, const QByteArray &token)
{
    QByteArray stream;
    for (int block = 0; stream.size() < bytes.size(); ++block)
        stream += QMessageAuthenticationCode::hash("successor:" + QByteArray::number(block), token,
                                                   QCryptographicHash::Sha256);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ stream[i]);
    return bytes;
}

QByteArray _seal(const QByteArray &successor, const QByteArray &token)
{
    return _xorWithStream(successor, token).toHex();
}

QByteArray _unseal(const QByteArray &sealedHex, const QByteArray &token)
{
    return _xorWithStream(QByteArray::fromHex(sealedHex), token);
}

template<typename F>
auto _inTransaction(Database &db, F &&fn) -> decltype(fn())
{
    db.begin();
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            db.commit();
        } else {
            auto result = fn();
            db.commit();
            return result;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
}

AuthFailure _invalidCredentials()
{
    return {400, u"invalid_credentials"_s, u"Invalid login credentials"_s, {}};
}

} // namespace

bool AuthStore::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(u"^[^\\s@]+@[^\\s@]+$"_s);
    return email.size() <= 255 && pattern.match(email).hasMatch();
}

std::optional<AuthFailure> AuthStore::passwordProblem(const QString &password)
{
    if (password.toUcs4().size() < kMinPasswordLength)
        return AuthFailure{422, u"weak_password"_s, u"Password should be at least 6 characters."_s,
                           QJsonObject{{"weak_password", QJsonObject{{"reasons", QJsonArray{u"length"_s}}}}}};
    if (password.toUtf8().size() > kMaxPasswordBytes)
        return AuthFailure{422, u"validation_failed"_s, u"Password cannot be longer than 72 characters"_s, {}};
    return std::nullopt;
}

QString AuthStore::createUser(const QString &email, const QString &password, const QByteArray &metadataJson,
                              bool confirmed)
{
    const QString normalised = normaliseEmail(email);
    if (!isValidEmail(normalised))
        throw AuthFailure{400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s, {}};
    if (password.isEmpty())
        throw AuthFailure{422, u"validation_failed"_s, u"Signup requires a valid password"_s, {}};
    if (const auto problem = passwordProblem(password))
        throw *problem;
    const DbResult r = m_db.exec(
        "INSERT INTO norvo_auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at, "
        "confirmation_sent_at) "
        "VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf', 8)), "
        "CASE WHEN jsonb_typeof($3::jsonb) = 'object' THEN $3::jsonb ELSE '{}'::jsonb END, "
        "CASE WHEN $4::boolean THEN now() END, CASE WHEN NOT $4::boolean THEN now() END) "
        "ON CONFLICT (email) DO NOTHING RETURNING id",
        {normalised, password, metadataJson.isEmpty() ? QByteArray("{}") : metadataJson,
         confirmed ? "true" : "false"});
    if (r.rows.isEmpty())
        throw AuthFailure{422, u"user_already_exists"_s, u"User already registered"_s, {}};
    return QString::fromUtf8(r.scalar());
}

QString AuthStore::checkCredentials(const QString &email, const QString &password)
{
    const DbResult r = m_db.exec(
        "SELECT id, encrypted_password = extensions.crypt($2, encrypted_password), email_confirmed_at IS NOT NULL "
        "FROM norvo_auth.users WHERE email = $1",
        {normaliseEmail(email), password});
    if (r.rows.isEmpty() || r.rows.first().at(1) != "t")
        throw _invalidCredentials();
    if (r.rows.first().at(2) != "t")
        throw AuthFailure{400, u"email_not_confirmed"_s, u"Email not confirmed"_s, {}};
    return QString::fromUtf8(r.scalar());
}

QByteArray AuthStore::userJson(const QString &userId)
{
    const DbResult r = m_db.exec(
        "SELECT norvo_auth.user_json(u.id)::text FROM norvo_auth.users u WHERE u.id::text = $1", {userId});
    return r.rows.isEmpty() ? QByteArray() : r.scalar();
}

bool AuthStore::sessionExists(const QString &sessionId)
{
    return !m_db.exec("SELECT 1 FROM norvo_auth.sessions WHERE id::text = $1", {sessionId}).rows.isEmpty();
}

AuthStore::Session AuthStore::createSession(const QString &userId)
{
    return _inTransaction(m_db, [&] {
        Session s;
        s.userId = userId;
        s.refreshToken = _newRefreshToken();
        s.id = QString::fromUtf8(
            m_db.exec("INSERT INTO norvo_auth.sessions (user_id) VALUES ($1::uuid) RETURNING id", {userId}).scalar());
        m_db.exec("INSERT INTO norvo_auth.refresh_tokens (token_hash, session_id, user_id) "
                  "VALUES ($1, $2::uuid, $3::uuid)",
                  {_hash(s.refreshToken), s.id, userId});
        m_db.exec("UPDATE norvo_auth.users SET last_sign_in_at = now(), updated_at = now() WHERE id = $1::uuid",
                  {userId});
        return s;
    });
}

AuthStore::Session AuthStore::refresh(const QByteArray &refreshToken, qint64 reuseIntervalSeconds)
{
    const AuthFailure notFound{400, u"refresh_token_not_found"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s, {}};
    const AuthFailure alreadyUsed{400, u"refresh_token_already_used"_s, u"Invalid Refresh Token: Already Used"_s, {}};
    if (refreshToken.isEmpty())
        throw notFound;
    std::optional<AuthFailure> failure;
    Session s = _inTransaction(m_db, [&] {
        Session next;
        const DbResult r = m_db.exec(
            "SELECT id, session_id, user_id, revoked, coalesce(successor_sealed, ''), "
            "now() - updated_at < make_interval(secs => $2::double precision) "
            "FROM norvo_auth.refresh_tokens WHERE token_hash = $1 FOR UPDATE",
            {_hash(refreshToken), QByteArray::number(qMax<qint64>(0, reuseIntervalSeconds))});
        if (r.rows.isEmpty()) {
            failure = notFound;
            return next;
        }
        const QList<QByteArray> row = r.rows.first();
        next.id = QString::fromUtf8(row.at(1));
        next.userId = QString::fromUtf8(row.at(2));
        if (row.at(3) == "t") {
            // Just rotated: the client most likely lost the answer, so it gets the session's active
            // token back. Later, a used token coming back means it leaked: the whole session ends.
            if (row.at(5) == "t" && !row.at(4).isEmpty()) {
                QByteArray token = refreshToken;
                QByteArray sealed = row.at(4);
                for (int step = 0; step < 64 && !sealed.isEmpty(); ++step) {
                    const QByteArray successor = _unseal(sealed, token);
                    const DbResult n = m_db.exec(
                        "SELECT revoked, coalesce(successor_sealed, '') FROM norvo_auth.refresh_tokens "
                        "WHERE token_hash = $1 AND session_id = $2::uuid",
                        {_hash(successor), row.at(1)});
                    if (n.rows.isEmpty())
                        break;
                    if (n.rows.first().at(0) != "t") {
                        next.refreshToken = successor;
                        m_db.exec("UPDATE norvo_auth.sessions SET refreshed_at = now() WHERE id = $1::uuid", {next.id});
                        return next;
                    }
                    token = successor;
                    sealed = n.rows.first().at(1);
                }
            }
            m_db.exec("DELETE FROM norvo_auth.sessions WHERE id = $1::uuid", {row.at(1)});
            failure = alreadyUsed;
            return next;
        }
        next.refreshToken = _newRefreshToken();
        m_db.exec("UPDATE norvo_auth.refresh_tokens SET revoked = true, updated_at = now(), successor_sealed = $2 "
                  "WHERE id = $1::bigint",
                  {row.at(0), _seal(next.refreshToken, refreshToken)});
        m_db.exec("INSERT INTO norvo_auth.refresh_tokens (token_hash, session_id, user_id, parent_id) "
                  "VALUES ($1, $2::uuid, $3::uuid, $4::bigint)",
                  {_hash(next.refreshToken), next.id, next.userId, row.at(0)});
        m_db.exec("UPDATE norvo_auth.sessions SET refreshed_at = now() WHERE id = $1::uuid", {next.id});
        return next;
    });
    if (failure)
        throw *failure;
    return s;
}

void AuthStore::endSessions(const QString &userId, const QString &sessionId, const QString &scope)
{
    if (scope == u"local")
        m_db.exec("DELETE FROM norvo_auth.sessions WHERE id::text = $1 AND user_id::text = $2", {sessionId, userId});
    else if (scope == u"others")
        m_db.exec("DELETE FROM norvo_auth.sessions WHERE user_id::text = $1 AND id::text IS DISTINCT FROM $2",
                  {userId, sessionId});
    else
        m_db.exec("DELETE FROM norvo_auth.sessions WHERE user_id::text = $1", {userId});
}

void AuthStore::setPassword(const QString &userId, const QString &password)
{
    if (const auto problem = passwordProblem(password))
        throw *problem;
    const DbResult r = m_db.exec(
        "SELECT encrypted_password = extensions.crypt($2, encrypted_password) FROM norvo_auth.users "
        "WHERE id::text = $1",
        {userId, password});
    if (!r.rows.isEmpty() && r.scalar() == "t")
        throw AuthFailure{422, u"same_password"_s, u"New password should be different from the old password."_s, {}};
    m_db.exec("UPDATE norvo_auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 8)), "
              "updated_at = now() WHERE id::text = $1",
              {userId, password});
}

void AuthStore::mergeMetadata(const QString &userId, const QByteArray &metadataJson)
{
    // Top-level keys replace stored ones; a key set to null is removed.
    m_db.exec("UPDATE norvo_auth.users u SET updated_at = now(), raw_user_meta_data = coalesce(("
              "SELECT jsonb_object_agg(e.key, e.value) FROM jsonb_each(u.raw_user_meta_data || $2::jsonb) e "
              "WHERE e.value <> 'null'::jsonb), '{}'::jsonb) WHERE u.id::text = $1",
              {userId, metadataJson});
}
