#include "student/utils/student_qr_credentials.h"

#include "services/norvo_document_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// A text as a JSON string token, escaped by Qt's own writer.
QByteArray studentQrJsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the brackets
}

// A member as text: a text as it is, a number or a truth value in its text form, absent or null
// as the empty text.
QString studentQrMemberText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return NorvoDocumentValues::textForm(value.toVariant());
}

} // namespace

QString StudentQrCredentials::encode() const
{
    // Cards put "u" before "p"; QJsonObject would sort the keys, so the object is written by hand.
    const QByteArray json = "{\"u\":" + studentQrJsonString(username.trimmed()) + ",\"p\":"
                            + studentQrJsonString(password) + '}';
    const QByteArray payload = json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return marker + QString::fromLatin1(payload);
}

std::optional<StudentQrCredentials> StudentQrCredentials::tryDecode(const QString &scanned)
{
    const QString text = scanned.trimmed();
    if (!text.startsWith(marker, Qt::CaseSensitive))
        return std::nullopt;
    QString payload = text.mid(marker.size());
    // A lone character past a group of four holds no whole byte.
    if (payload.size() % 4 == 1)
        return std::nullopt;
    if (payload.size() % 4 != 0)
        payload.append(QString(4 - payload.size() % 4, u'='));
    for (const QChar c : std::as_const(payload)) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8.decode(decoded.decoded);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;

    const QJsonObject object = document.object();
    StudentQrCredentials credentials;
    credentials.username = studentQrMemberText(object.value(u"u"_s)).trimmed();
    credentials.password = studentQrMemberText(object.value(u"p"_s));
    if (credentials.username.isEmpty() || credentials.password.isEmpty())
        return std::nullopt;
    return credentials;
}
