#include "services/norvo_update_service.h"

#include "app_settings.h"
#include "backend/norvo_backend.h"
#include "backend/storage_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

const QString NorvoUpdateService::settingsCollection = u"system_settings"_s;
const QString NorvoUpdateService::releaseDocument = u"windows_release"_s;
const QString NorvoUpdateService::bucket = u"norvo-updates"_s;

namespace {

std::function<QString()> &versionSource()
{
    static std::function<QString()> source;
    return source;
}

// The numbers of a version text: the part before "+", split at "."; a piece that is not a decimal
// whole number counts as 0.
QList<qint64> versionNumbers(const QString &version)
{
    QList<qint64> numbers;
    const QStringList pieces = version.section(u'+', 0, 0).split(u'.');
    for (const QString &piece : pieces) {
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        numbers << (ok ? value : 0);
    }
    return numbers;
}

} // namespace

QCoro::Task<std::optional<NorvoRelease>> NorvoUpdateService::latestRelease()
{
    const std::optional<QVariantMap> record = co_await NorvoDocumentStore::get(settingsCollection, releaseDocument);
    if (!record)
        co_return std::nullopt;
    NorvoRelease release = NorvoRelease::fromMap(*record);
    if (!release.isComplete())
        co_return std::nullopt;
    co_return release;
}

QCoro::Task<QString> NorvoUpdateService::currentVersion()
{
    co_return versionSource() ? versionSource()() : AppSettings::appVersion();
}

QCoro::Task<std::optional<NorvoRelease>> NorvoUpdateService::availableUpdate()
{
    std::optional<NorvoRelease> latest = co_await latestRelease();
    if (!latest)
        co_return std::nullopt;
    const QString installed = co_await currentVersion();
    if (compareVersions(latest->version, installed) <= 0)
        co_return std::nullopt;
    co_return latest;
}

int NorvoUpdateService::compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString NorvoUpdateService::suggestedNextVersion(const QString &installedVersion)
{
    // The build number after "+" is no part of the version: "1.0.9+31" is 1.0.9, whose next is
    // 1.0.10 (reading "9+31" as 0 would suggest a lower version than the installed one).
    QList<qint64> numbers = versionNumbers(installedVersion.trimmed());
    while (numbers.size() < 3)
        numbers << 0;
    numbers[2] += 1;
    return u"%1.%2.%3"_s.arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

QCoro::Task<QString> NorvoUpdateService::install(NorvoRelease release, NorvoWindowsUpdateRunner::Progress progress)
{
    co_return co_await NorvoWindowsUpdateRunner::downloadAndInstall(std::move(progress), release.downloadUrl,
                                                                    release.version, release.sha256);
}

QCoro::Task<NorvoRelease> NorvoUpdateService::publishWindowsRelease(QByteArray bytes, bool mandatory, QString notes,
                                                                    QString version)
{
    static const QRegularExpression versionForm(QRegularExpression::anchoredPattern(u"[0-9]+\\.[0-9]+\\.[0-9]+"_s));
    const QString trimmedVersion = version.trimmed();
    if (!versionForm.match(trimmedVersion).hasMatch())
        throw NorvoError(u"رقم الإصدار يجب أن يكون مثل 1.0.1"_s, u"invalid-argument"_s);
    if (bytes.isEmpty())
        throw NorvoError(u"ملف التثبيت فارغ."_s, u"invalid-argument"_s);

    const QString objectPath = u"windows/Norvo_Setup_"_s + trimmedVersion + u".exe"_s;
    const QString type = u"application/vnd.microsoft.portable-executable"_s;
    co_await NorvoBackend::instance().storage().upload(bucket, objectPath, bytes, type, true);

    NorvoRelease release;
    release.version = trimmedVersion;
    release.downloadUrl = NorvoBackend::instance().storage().publicUrl(bucket, objectPath);
    release.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    release.notes = notes.trimmed();
    release.mandatory = mandatory;

    // Every key, so that nothing of an earlier release (its mandatory flag) stays in force.
    QVariantMap record;
    record.insert(u"version"_s, release.version);
    record.insert(u"downloadUrl"_s, release.downloadUrl);
    record.insert(u"sha256"_s, release.sha256);
    record.insert(u"notes"_s, release.notes);
    record.insert(u"mandatory"_s, release.mandatory);
    record.insert(u"publishedAt"_s, NorvoClock::isoNow());
    co_await NorvoDocumentStore::set(settingsCollection, releaseDocument, std::move(record), true);
    co_return release;
}

void NorvoUpdateService::setCurrentVersionSource(std::function<QString()> source)
{
    versionSource() = std::move(source);
}
