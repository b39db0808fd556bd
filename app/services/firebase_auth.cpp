#include "firebase_auth.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/norvo_backend.h"

using namespace Qt::StringLiterals;

namespace {

// A refusal of the auth service, as opposed to no answer or a gateway that could not reach it.
bool isAuthRefusal(const NorvoBackendError &e)
{
    return e.status() >= 400 && e.status() != 502 && e.status() != 503 && e.status() != 504;
}

} // namespace

FirebaseAuth::FirebaseAuth(bool keepsSession) : m_keepsSession(keepsSession)
{
}

FirebaseAuth &FirebaseAuth::instance()
{
    static FirebaseAuth *shared = new FirebaseAuth(false);
    return shared->bound();
}

FirebaseAuth &FirebaseAuth::sessionKeepingInstance()
{
    static FirebaseAuth *keeping = new FirebaseAuth(true);
    return keeping->bound();
}

FirebaseAuth &FirebaseAuth::bound()
{
    // Follows the shared backend client, which tests may create anew.
    if (!NorvoBackend::isInitialized())
        return *this;
    AuthClient *auth = &NorvoBackend::instance().auth();
    if (m_boundTo == auth)
        return *this;
    if (m_boundTo)
        disconnect(m_boundTo, nullptr, this, nullptr);
    m_boundTo = auth;
    connect(auth, &AuthClient::authStateChanged, this,
            [this](AuthClient::Event, const std::optional<AuthSession> &session) {
                if (session)
                    emit authStateChanged(User(session->user));
                else
                    emit authStateChanged(std::nullopt);
            });
    return *this;
}

std::optional<User> FirebaseAuth::currentUser() const
{
    if (!NorvoBackend::isInitialized())
        return std::nullopt;
    const std::optional<AuthSession> session = NorvoBackend::instance().auth().currentSession();
    if (!session)
        return std::nullopt;
    return User(session->user);
}

QString FirebaseAuth::codeForMessage(const QString &message)
{
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"already", u"email-already-in-use"},
        {u"registered", u"email-already-in-use"},
        {u"invalid login", u"invalid-credential"},
        {u"credentials", u"invalid-credential"},
        {u"password", u"wrong-password"},
    };
    const QString lower = message.toLower();
    for (const auto &[words, code] : table)
        if (lower.contains(QStringView(words)))
            return QString::fromUtf16(code);
    return u"auth-error"_s;
}

QString FirebaseAuthException::textFor(const QString &code)
{
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"invalid-credential", u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."},
        {u"wrong-password", u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."},
        {u"user-not-found", u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."},
        {u"email-already-in-use", u"هذا البريد مستخدم مسبقاً"},
        {u"weak-password", u"كلمة المرور يجب ألا تقل عن 6 أحرف"},
    };
    for (const auto &[known, text] : table)
        if (code == QStringView(known))
            return QString::fromUtf16(text);
    // "auth-error" (a refusal the codes do not name) and anything newer.
    return u"تعذّر التحقق من الحساب حاليًا. حاول مجددًا بعد قليل."_s;
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithEmailAndPassword(QString email, QString password) const
{
    return signInOrUp(m_keepsSession, false, std::move(email), std::move(password));
}

QCoro::Task<UserCredential> FirebaseAuth::createUserWithEmailAndPassword(QString email, QString password) const
{
    return signInOrUp(m_keepsSession, true, std::move(email), std::move(password));
}

QCoro::Task<UserCredential> FirebaseAuth::signInOrUp(bool keepsSession, bool signUp, QString email, QString password)
{
    NorvoBackend &backend = NorvoBackend::instance();
    std::unique_ptr<AuthClient> ownClient;
    AuthClient *auth = &backend.auth();
    // Without a current session there is nothing to keep: the new session becomes current.
    if (keepsSession && backend.auth().currentSession()) {
        ownClient = backend.createIndependentAuthClient();
        auth = ownClient.get();
    }
    AuthResponse answer;
    try {
        if (signUp)
            answer = co_await auth->signUp(email, password);
        else
            answer = co_await auth->signInWithPassword(email, password);
    } catch (const NorvoBackendError &e) {
        if (isAuthRefusal(e))
            throw FirebaseAuthException(codeForMessage(e.message()), e.message());
        throw;
    }
    UserCredential credential;
    if (!answer.user.isEmpty())
        credential.user = User(answer.user);
    co_return credential;
}

QCoro::Task<> FirebaseAuth::signOut() const
{
    if (m_keepsSession)
        co_return;
    co_await NorvoBackend::instance().auth().signOut();
}
