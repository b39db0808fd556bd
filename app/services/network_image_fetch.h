#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

#include "services/norvo_error.h"

// A status outside 200..299: message "تعذر تنزيل الصورة (<status>)", code "http-error".
class NetworkImageStatusError : public NorvoError
{
public:
    explicit NetworkImageStatusError(int status)
        : NorvoError(QStringLiteral("تعذر تنزيل الصورة (") + QString::number(status) + u')', QStringLiteral("http-error")),
          m_status(status)
    {
    }
    int status() const { return m_status; }

private:
    int m_status = 0;
};

// Pictures fetched from the public address a record stores (lesson photos, archived exam pages): a
// plain GET over http(s) only, with a stall time-out and a size cap, for viewers and for saving.
class NetworkImageFetch
{
public:
    // The largest picture taken; a longer body is cut off and refused.
    static constexpr qint64 maxBytes = 20LL * 1024 * 1024;

    // (bytes received, bytes expected or -1 when the answer does not say)
    using Progress = std::function<void(qint64, qint64)>;

    // The body of a GET of the address. Throws NorvoError with an Arabic message for an address that
    // is not http(s), no answer, a status outside 200..299 (NetworkImageStatusError), a body over
    // maxBytes (NorvoError "too-large"), or bytes that are not a JPEG, PNG, WebP, GIF or BMP image.
    static QCoro::Task<QByteArray> get(QString address, Progress progress = {});

    // Whether the bytes open as one of the image types above.
    static bool isImage(const QByteArray &bytes);

private:
    NetworkImageFetch() = delete;
};
