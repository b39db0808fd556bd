/*
 * Sends push notifications by calling one backend function. Each public call builds a body from
 * title, message and data, adds the fields that say who receives it, and passes it to send(),
 * which makes the request and turns a backend failure into a NorvoPushError. Recipients are
 * checked before send() is reached, so a call without any fails with status 0 and nothing goes
 * out.
 */
#include "services/norvo_push_sender.h"

#include "backend/backend_error.h"
#include "backend/functions_client.h"
#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "services/norvo_push_error.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

QVariantMap _body(QString title, QString message, QVariantMap data)
{
    return {{u"title"_s, std::move(title)}, {u"message"_s, std::move(message)}, {u"data"_s, std::move(data)}};
}

// Gives the trimmed id or throws, so a blank id never gets into a body.
QString _recipient(const QString &externalId)
{
    const QString id = externalId.trimmed();
    if (id.isEmpty())
        throw NorvoPushError(u"لا يوجد مستلم لهذا الإشعار"_s, 0, {}, u"no_recipient"_s);
    return id;
}

// The reply of a refused call, decoded like an accepted one.
QVariant _decoded(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return {};
    try {
        return NorvoJson::parse(body);
    } catch (const std::exception &) {
        // A body that is not JSON is kept as text, so the caller still sees what the server
        // answered.
        return QString::fromUtf8(body);
    }
}

} // namespace

QCoro::Task<NorvoPushReply> NorvoPushSender::send(QVariantMap body)
{
    // Only NorvoBackendError is translated; other exceptions pass through unchanged.
    try {
        const FunctionResponse response = co_await NorvoBackend::instance().functions().invoke(kFunctionName, body);
        co_return NorvoPushReply{response.status, response.body};
    } catch (const NorvoBackendError &e) {
        qDebug().noquote() << "NorvoPushSender:" << u"%1 %2"_s.arg(e.status()).arg(e.message());
        // A status above 0 means the server answered, and the text shows that number; otherwise
        // the user is told to check the connection.
        const QString text = e.status() > 0 ? u"تعذر إرسال الإشعار (رمز %1)"_s.arg(e.status())
                                            : u"تعذر إرسال الإشعار: تحقق من الاتصال بالإنترنت"_s;
        throw NorvoPushError(text, e.status(), _decoded(e.body()), e.code());
    }
}

QCoro::Task<NorvoPushReply> NorvoPushSender::toUser(QString externalId, QString title, QString message,
                                                    QVariantMap data)
{
    QVariantMap body = _body(std::move(title), std::move(message), std::move(data));
    body.insert(u"external_id"_s, _recipient(externalId));
    co_return co_await send(std::move(body));
}

QCoro::Task<NorvoPushReply> NorvoPushSender::toUsers(QStringList externalIds, QString title, QString message,
                                                     QVariantMap data)
{
    QStringList ids;
    // Blanks and repeats are dropped and the first order is kept: " a1", "a1", "", "b2" becomes
    // "a1", "b2". The comparison respects letter case.
    for (const QString &id : externalIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !ids.contains(trimmed))
            ids << trimmed;
    }
    if (ids.isEmpty())
        throw NorvoPushError(u"لا يوجد مستلم لهذا الإشعار"_s, 0, {}, u"no_recipient"_s);
    QVariantMap body = _body(std::move(title), std::move(message), std::move(data));
    body.insert(u"external_ids"_s, ids);
    co_return co_await send(std::move(body));
}

QCoro::Task<NorvoPushReply> NorvoPushSender::broadcast(QString title, QString message, QVariantMap data)
{
    QVariantMap body = _body(std::move(title), std::move(message), std::move(data));
    // Takes the place of the recipient ids, so there is no recipient check here.
    body.insert(u"broadcast"_s, true);
    co_return co_await send(std::move(body));
}

QCoro::Task<NorvoPushReply> NorvoPushSender::salaryNotice(QString externalId, QString title, QString message,
                                                          QVariantMap data)
{
    const QString id = _recipient(externalId);
    QVariantMap body = _body(std::move(title), std::move(message), std::move(data));
    body.insert(u"external_id"_s, id);
    // The same trimmed id goes out twice, as a single value and as a list of one.
    body.insert(u"external_ids"_s, QStringList{id});
    co_return co_await send(std::move(body));
}
