#include "services/norvo_windows_update_runner.h"

#include "services/network_reply_scope.h"

#include "services/norvo_error.h"
#include "ui/norvo_ui.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QPointer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A stalled download ends after this long without a byte.
constexpr int stallTimeoutMs = 60000;

QString &keptFolderOverride()
{
    static QString folder;
    return folder;
}

// One client for every download, kept for the life of the application.
QNetworkAccessManager *network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QString unsafeLinkText() { return u"رابط تنزيل التحديث غير آمن، فلم يتم التنزيل."_s; }

QString connectionText() { return u"تعذر تنزيل التحديث. تحقق من الاتصال بالإنترنت وحاول مجددًا."_s; }

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Puts the verified installer where the user can find it, replacing an older copy of that name.
QString keep(const QString &path, const QString &fileName)
{
    const QString folder = NorvoWindowsUpdateRunner::keptFolder();
    const QString target = QDir(folder).filePath(fileName);
    if (!QDir().mkpath(folder) || (QFile::exists(target) && !QFile::remove(target)) || !QFile::rename(path, target)) {
        qDebug().noquote() << "NorvoWindowsUpdateRunner: could not keep the installer in" << folder;
        throw NorvoError(u"تعذر حفظ ملف التحديث على هذا الجهاز."_s, u"write-failed"_s);
    }
    return target;
}

} // namespace

QString NorvoWindowsUpdateRunner::installerFileName(const QString &version)
{
    QString safe = version;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                             || u == u'.' || u == u'_' || u == u'-';
        if (!allowed)
            c = u'_';
    }
    return u"Norvo_Update_"_s + safe + u".exe"_s;
}

QStringList NorvoWindowsUpdateRunner::installerArguments()
{
    return {u"/VERYSILENT"_s, u"/SUPPRESSMSGBOXES"_s, u"/NORESTART"_s, u"/CLOSEAPPLICATIONS"_s,
            u"/RESTARTAPPLICATIONS"_s};
}

bool NorvoWindowsUpdateRunner::isAllowedDownloadUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https"_s)
        return true;
    if (scheme != u"http"_s)
        return false;
    // Plain http only to this machine, where the local backend serves.
    const QString host = url.host().toLower();
    if (host == u"localhost"_s)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void NorvoWindowsUpdateRunner::setKeptFolder(QString folder)
{
    keptFolderOverride() = std::move(folder);
}

QString NorvoWindowsUpdateRunner::keptFolder()
{
    if (!keptFolderOverride().isEmpty())
        return keptFolderOverride();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"updates"_s);
}

QCoro::Task<QString> NorvoWindowsUpdateRunner::downloadAndInstall(Progress progress, QString downloadUrl,
                                                                  QString version, QString sha256)
{
    const QUrl url(downloadUrl.trimmed(), QUrl::StrictMode);
    if (!isAllowedDownloadUrl(url))
        throw NorvoError(unsafeLinkText(), u"unsafe-url"_s);
    const QString expected = sha256.trimmed().toLower();
    if (expected.isEmpty())
        throw NorvoError(u"لا توجد بصمة منشورة للتحقق من ملف التحديث."_s, u"missing-digest"_s);

    // A folder of our own (owner-only) rather than the shared temporary folder, so that nobody else
    // can put another file in the installer's place between the check and the start.
    auto folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(u"norvo-update-XXXXXX"_s));
    if (!folder->isValid()) {
        qDebug().noquote() << "NorvoWindowsUpdateRunner: no temporary folder:" << folder->errorString();
        throw NorvoError(u"تعذر تجهيز مجلد مؤقت لملف التحديث."_s, u"write-failed"_s);
    }
    const QString fileName = installerFileName(version);
    const QString path = folder->filePath(fileName);

    QFile file(path);
    bool writeFailed = false;
    bool refusedRedirect = false;
    qint64 received = 0;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(stallTimeoutMs);
    QNetworkReply *reply = network()->get(request);
    NetworkReplyScope handlers(reply);
    const auto stop = [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };

    handlers << QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, stop, &refusedRedirect](const QUrl &target) {
        if (isAllowedDownloadUrl(target)) {
            emit reply->redirectAllowed();
        } else {
            refusedRedirect = true;
            stop();
        }
    });
    const auto takeData = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299 || writeFailed) {
            reply->readAll(); // an error page or a redirect's body: not the installer
            return;
        }
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeFailed = true;
            stop();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            stop();
            return;
        }
        received += chunk.size();
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total > 0 && progress)
            progress(std::min(1.0, double(received) / double(total)));
    };
    handlers << QObject::connect(reply, &QIODevice::readyRead, reply, takeData);

    co_await reply;
    if (reply->bytesAvailable() > 0)
        takeData();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    if (networkError != QNetworkReply::NoError)
        qDebug().noquote() << "NorvoWindowsUpdateRunner: download ended with" << int(networkError)
                           << "status" << status;
    if (refusedRedirect)
        throw NorvoError(unsafeLinkText(), u"unsafe-url"_s);
    if (writeFailed)
        throw NorvoError(u"تعذر حفظ ملف التحديث على هذا الجهاز."_s, u"write-failed"_s);
    if (status != 0 && (status < 200 || status > 299))
        throw NorvoError(u"فشل تنزيل التحديث ("_s + QString::number(status) + u')', u"http-error"_s);
    if (status == 0 || networkError != QNetworkReply::NoError)
        throw NorvoError(connectionText(), u"network-error"_s);

    // An empty body still leaves a file to check (it can only match the digest of nothing).
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NorvoError(u"تعذر حفظ ملف التحديث على هذا الجهاز."_s, u"write-failed"_s);
    file.close();
    if (progress)
        progress(1.0);

    if (sha256OfFile(path) != expected) {
        QFile::remove(path);
        throw NorvoError(u"ملف التحديث الذي تم تنزيله لا يطابق بصمة الإصدار المنشور، فتم حذفه ولم يُثبَّت. حاول مجددًا لاحقًا."_s,
                         u"digest-mismatch"_s);
    }

#ifdef Q_OS_WIN
    // The installer runs from the folder after this process has ended: it must stay.
    folder->setAutoRemove(false);
    if (!QProcess::startDetached(path, installerArguments(), folder->path())) {
        QFile::remove(path);
        folder->remove();
        throw NorvoError(u"تعذر تشغيل ملف التحديث."_s, u"start-failed"_s);
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(exitDelayMs));
    NorvoUi::closeApplication();
    co_return path;
#else
    // The Windows installer cannot run here: keep the verified file for the user instead.
    co_return keep(path, fileName);
#endif
}
