#include "keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template<typename T>
using JobPtr = std::unique_ptr<T, JobDeleter>;

template<typename T>
JobPtr<T> makeJob(const QString &service, const QString &key)
{
    JobPtr<T> job(new T(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void raise(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        throw StoreError(StoreError::Kind::NoBackend,
                         QStringLiteral("No secure store is available on this system (%1). "
                                        "Settings and sign-ins cannot be kept.")
                             .arg(job.errorString()));
    case QKeychain::AccessDenied:
        throw StoreError(StoreError::Kind::AccessDenied,
                         QStringLiteral("Access to the secure store was denied (%1). "
                                        "Unlock the keyring or allow access, then try again.")
                             .arg(job.errorString()));
    default:
        throw StoreError(StoreError::Kind::Other,
                         QStringLiteral("The secure store failed: %1").arg(job.errorString()));
    }
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<bool> KeychainSecureStore::contains(QString key)
{
    co_return (co_await read(std::move(key))).has_value();
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        raise(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        raise(*job);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Deleting what is not there leaves the store as asked.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        raise(*job);
}
