/*
 * Sends photo requests to one backend function and turns its answers into bytes or errors. Each
 * request is a map whose `action` picks the operation, with `kind` and `id` naming the photo's
 * owner. Reading treats an unusable answer as "no photo", while storing and deleting pass theirs
 * to a shared check that raises on `error`. Nothing is kept between calls, so they need no order.
 */
#include "manager/profile_photo_service.h"

#include "backend/functions_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_error.h"
#include "utils/record_text.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const QString kProfilePhotoFunction = u"profile-photo"_s;

// An answer object's non-null `error` fails the call with its text.
void profilePhotoCheckAnswer(const QVariant &answer)
{
    // An answer that is not an object carries no `error` to read, so it passes as success.
    if (answer.typeId() != QMetaType::QVariantMap)
        return;
    const QVariant error = answer.toMap().value(u"error"_s);
    if (!error.isValid() || error.isNull())
        return;
    // An `error` that is blank after trimming still fails the call, with a general text in place
    // of an empty message.
    const QString text = RecordText::of(error).trimmed();
    throw NorvoError(text.isEmpty() ? u"تعذر حفظ الصورة"_s : text);
}

} // namespace

// The arguments are taken by value because the coroutine frame has to keep them alive across the
// co_await.
QCoro::Task<std::optional<QByteArray>> ProfilePhotoService::get(QString kind, QString id)
{
    QVariantMap body;
    body.insert(u"action"_s, u"get"_s);
    body.insert(u"kind"_s, kind);
    body.insert(u"id"_s, id);
    body.insert(u"variant"_s, u"profile"_s);
    const FunctionResponse response = co_await NorvoBackend::instance().functions().invoke(kProfilePhotoFunction, body);
    if (response.body.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap answer = response.body.toMap();
    const QVariant found = answer.value(u"found"_s);
    // `found` must be a real boolean: the text "true" or the number 1 counts as not found.
    if (found.typeId() != QMetaType::Bool || !found.toBool())
        co_return std::nullopt;
    const QString base64 = RecordText::of(answer, u"base64"_s);
    if (base64.isEmpty())
        co_return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1());
    if (!decoded || decoded.decoded.isEmpty())
        co_return std::nullopt;
    co_return decoded.decoded;
}

QCoro::Task<> ProfilePhotoService::upload(QString kind, QString id, QByteArray bytes, QString contentType)
{
    // One encoding serves both images, so the picture travels twice in the request, under the same
    // media type.
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    QVariantMap body;
    body.insert(u"action"_s, u"upload"_s);
    body.insert(u"kind"_s, kind);
    body.insert(u"id"_s, id);
    body.insert(u"originalBase64"_s, base64);
    body.insert(u"profileBase64"_s, base64);
    body.insert(u"originalContentType"_s, contentType);
    body.insert(u"profileContentType"_s, contentType);
    const FunctionResponse response = co_await NorvoBackend::instance().functions().invoke(kProfilePhotoFunction, body);
    profilePhotoCheckAnswer(response.body);
}

QCoro::Task<> ProfilePhotoService::remove(QString kind, QString id)
{
    QVariantMap body;
    body.insert(u"action"_s, u"delete"_s);
    body.insert(u"kind"_s, kind);
    body.insert(u"id"_s, id);
    const FunctionResponse response = co_await NorvoBackend::instance().functions().invoke(kProfilePhotoFunction, body);
    profilePhotoCheckAnswer(response.body);
}

// Goes by the ending alone, in either case: "ME.PNG" gives image/png, while "me.gif" or a name
// without an ending gives image/jpeg.
QString ProfilePhotoService::contentTypeForFileName(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".png"_s))
        return u"image/png"_s;
    if (lower.endsWith(u".webp"_s))
        return u"image/webp"_s;
    return u"image/jpeg"_s;
}
