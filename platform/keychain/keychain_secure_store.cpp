#include "keychain_secure_store.h"

#include <QDebug>
#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Jobs are deleted from the event loop: QtKeychain still touches a job after emitting finished.
struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J>
JobPtr<J> newJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished, -1ms);
    job->start();
    co_await std::move(finished);
}

[[noreturn]] void fail(const char *what, const QKeychain::Job &job)
{
    const QString detail = u"%1 (%2): %3"_s.arg(QLatin1String(what)).arg(int(job.error())).arg(job.errorString());
    qDebug().noquote() << "SecureStore:" << detail;
    throw SecureStoreError(detail);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = newJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("read", *job);
    co_return QString::fromUtf8(job->binaryData());
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = newJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setBinaryData(value.toUtf8());
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail("write", *job);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = newJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("remove", *job);
}
