#include "keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#endif

#include <memory>

namespace {

// The coroutine can resume from inside the job's own finished signal, where deleting the sender
// directly would be unsafe. Deletion therefore waits for the event loop.
struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template<typename T> using JobPtr = std::unique_ptr<T, JobDeleter>;

// The name QtKeychain stores a key under. On Windows it names the credential
// by the key alone and drops the service, so the keys of every service, and
// of every other program that uses it, would meet in one credential: the
// service goes into the name there.
QString entryName(const QString &service, const QString &key)
{
#ifdef Q_OS_WIN
    return service + QLatin1Char('/') + key;
#else
    Q_UNUSED(service);
    return key;
#endif
}

template<typename T> JobPtr<T> makeJob(const QString &service, const QString &key)
{
    JobPtr<T> job(new T(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entryName(service, key));
    return job;
}

QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
const char secretServiceName[] = "org.freedesktop.secrets";

QCoro::Task<QDBusMessage> askBus(QDBusConnection bus, QString method, QVariantList args)
{
    // The watcher lives in the coroutine's frame and so stays alive across the await until its
    // reply has been taken.
    QDBusPendingCallWatcher watcher(bus.interface()->asyncCallWithArgumentList(method, args));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

// QtKeychain reports an unreachable Secret Service only as OtherError with the
// D-Bus error's text. Ask the bus itself, so that the user hears that there
// is no store rather than a transport message.
QCoro::Task<bool> secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        co_return false;
    const QString name = QString::fromLatin1(secretServiceName);
    // Argument lists are built outside the awaits: GCC 12 cannot keep a braced
    // list alive across a suspension.
    QVariantList nameArgument;
    nameArgument.append(name);
    const QDBusMessage owned = co_await askBus(bus, QString::fromLatin1("NameHasOwner"), nameArgument);
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        co_return true;
    // A name without an owner is not yet a missing service: the bus may be able to start it on
    // demand, and such a name counts as reachable too.
    const QDBusMessage activatable = co_await askBus(bus, QString::fromLatin1("ListActivatableNames"), QVariantList());
    const bool activatableHere = activatable.type() == QDBusMessage::ReplyMessage
        && activatable.arguments().value(0).toStringList().contains(name);
    co_return activatableHere;
}
#endif

QCoro::Task<StoreError> failure(const QKeychain::Job &job)
{
    auto error = job.error();
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (error == QKeychain::OtherError && !co_await secretServiceReachable())
        error = QKeychain::NoBackendAvailable;
#endif
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        co_return StoreError::noBackend(job.errorString());
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        co_return StoreError::accessDenied(job.errorString());
    default:
        co_return StoreError::failed(job.errorString());
    }
}

// Not "throw co_await failure(...)": GCC 12 destroys the thrown object while
// it is still in flight when the operand of throw suspends.
QCoro::Task<> raise(const QKeychain::Job &job)
{
    const StoreError error = co_await failure(job);
    throw error;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<bool> KeychainSecureStore::contains(QString key)
{
    // Reads the whole entry to learn whether it exists. A value that reads as an empty string
    // counts as present, and a failing store throws instead of giving false.
    co_return (co_await read(std::move(key))).has_value();
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    // Tested before the general error check, which would otherwise throw for a key that was never
    // written.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        co_await raise(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        co_await raise(*job);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Deleting what is not there leaves the store as asked.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_await raise(*job);
}
