#include "secret_service_store.h"

#include "secret_prompt.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace secret_service {

// A secret as the service hands it over: in a "plain" session the value
// travels as it is, over the user's own session bus.
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace secret_service

Q_DECLARE_METATYPE(secret_service::Secret)

namespace {

using secret_service::Secret;
using Attributes = QMap<QString, QString>;

const QString busName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString defaultAliasPath = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");

// The schema QtKeychain stores under, for tools that group items by it.
const QString schemaName = QStringLiteral("org.qt.keychain");

void registerTypes()
{
    [[maybe_unused]] static const bool registered = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
}

bool noSuchObject(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.Secret.Error.NoSuchObject")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

StoreError errorFrom(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    const QString detail = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoServer")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
        || name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return StoreError::noBackend(detail);
    if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked")
        || name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return StoreError::accessDenied(detail);
    return StoreError::failed(detail);
}

QDBusConnection sessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString reason = bus.lastError().message();
        throw StoreError::noBackend(reason.isEmpty() ? QStringLiteral("the session bus cannot be reached") : reason);
    }
    return bus;
}

// One call to the service; an error reply is returned, not thrown, for the
// callers that handle some errors themselves.
QCoro::Task<QDBusMessage> send(QString path, QString interface, QString method, QVariantList arguments)
{
    registerTypes();
    QDBusConnection bus = sessionBus();
    QDBusMessage message = QDBusMessage::createMethodCall(busName, path, interface, method);
    message.setArguments(arguments);
    // The watcher reports a call that has already ended at the next turn of
    // the event loop, so it cannot be missed.
    QDBusPendingCallWatcher watcher(bus.asyncCall(message));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QCoro::Task<QDBusMessage> call(QString path, QString interface, QString method, QVariantList arguments)
{
    auto sending = send(std::move(path), std::move(interface), std::move(method), std::move(arguments));
    QDBusMessage reply = co_await std::move(sending);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw errorFrom(reply);
    co_return reply;
}

template<typename T> T argumentAt(const QDBusMessage &reply, int index)
{
    return qdbus_cast<T>(reply.arguments().value(index));
}

bool isNone(const QDBusObjectPath &path)
{
    return path.path().isEmpty() || path.path() == QLatin1String("/");
}

// Some steps ask the user first (unlocking a keyring, creating one). The
// service shows its own dialogue; this waits for the user's answer, for
// `wait` at the most and only while the service is there to give it.
QCoro::Task<QDBusVariant> runPrompt(QDBusObjectPath prompt, std::chrono::milliseconds wait)
{
    if (isNone(prompt))
        co_return QDBusVariant();
    SecretPrompt answer;
    if (!answer.listen(sessionBus(), busName, prompt.path(), wait))
        throw StoreError::failed(QStringLiteral("the store's confirmation cannot be followed"));
    QVariantList windowId;
    windowId.append(QString());
    auto asking = call(prompt.path(), SecretPrompt::interfaceName, QStringLiteral("Prompt"), windowId);
    co_await std::move(asking);
    if (!answer.isDone())
        co_await qCoro(&answer, &SecretPrompt::done);
    if (answer.vanished())
        throw StoreError::noBackend(QStringLiteral("the keyring service ended before the user answered"));
    if (answer.timedOut()) {
        // The dialogue would otherwise stay open for an answer nobody awaits.
        sessionBus().asyncCall(QDBusMessage::createMethodCall(
            busName, prompt.path(), SecretPrompt::interfaceName, QStringLiteral("Dismiss")));
        throw StoreError::failed(QStringLiteral("the keyring gave no answer for %1 s")
                                     .arg(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    }
    if (answer.dismissed())
        throw StoreError::accessDenied(QStringLiteral("the request was dismissed"));
    co_return answer.result();
}

} // namespace

SecretServiceStore::SecretServiceStore(QString service, std::chrono::milliseconds promptWait)
    : m_service(std::move(service))
    , m_promptWait(promptWait)
{
}

QMap<QString, QString> SecretServiceStore::lookup(const QString &key, bool textOnly) const
{
    Attributes attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), m_service}};
    if (textOnly)
        attributes.insert(QStringLiteral("type"), QStringLiteral("plaintext"));
    return attributes;
}

QCoro::Task<SecretServiceStore::Found> SecretServiceStore::search(QMap<QString, QString> attributes)
{
    QVariantList arguments;
    arguments.append(QVariant::fromValue(attributes));
    auto searching = call(servicePath, serviceInterface, QStringLiteral("SearchItems"), arguments);
    const QDBusMessage reply = co_await std::move(searching);
    co_return Found{argumentAt<QList<QDBusObjectPath>>(reply, 0), argumentAt<QList<QDBusObjectPath>>(reply, 1)};
}

QCoro::Task<QList<QDBusObjectPath>> SecretServiceStore::unlockedItems(QMap<QString, QString> attributes)
{
    auto searching = search(std::move(attributes));
    Found found = co_await std::move(searching);
    if (found.locked.isEmpty())
        co_return found.unlocked;
    QVariantList arguments;
    arguments.append(QVariant::fromValue(found.locked));
    auto unlocking = call(servicePath, serviceInterface, QStringLiteral("Unlock"), arguments);
    const QDBusMessage reply = co_await std::move(unlocking);
    auto prompt = runPrompt(argumentAt<QDBusObjectPath>(reply, 1), m_promptWait);
    co_await std::move(prompt);
    co_return found.unlocked + found.locked;
}

QCoro::Task<QDBusObjectPath> SecretServiceStore::session()
{
    if (!m_session.path().isEmpty())
        co_return m_session;
    QVariantList arguments;
    arguments.append(QStringLiteral("plain"));
    arguments.append(QVariant::fromValue(QDBusVariant(QString())));
    auto opening = call(servicePath, serviceInterface, QStringLiteral("OpenSession"), arguments);
    const QDBusMessage reply = co_await std::move(opening);
    m_session = argumentAt<QDBusObjectPath>(reply, 1);
    co_return m_session;
}

// The collection new items go to: the one the user made their default, or,
// on a keyring that has none yet, a new one made the default (the service
// asks the user for its password).
QCoro::Task<QDBusObjectPath> SecretServiceStore::defaultCollection()
{
    QVariantList alias;
    alias.append(QStringLiteral("default"));
    auto reading = call(servicePath, serviceInterface, QStringLiteral("ReadAlias"), alias);
    const QDBusMessage reply = co_await std::move(reading);
    const auto existing = argumentAt<QDBusObjectPath>(reply, 0);
    if (!isNone(existing))
        co_return existing;

    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring"));
    QVariantList arguments;
    arguments.append(properties);
    arguments.append(QStringLiteral("default"));
    auto creating = call(servicePath, serviceInterface, QStringLiteral("CreateCollection"), arguments);
    const QDBusMessage created = co_await std::move(creating);
    const auto collection = argumentAt<QDBusObjectPath>(created, 0);
    if (!isNone(collection))
        co_return collection;
    auto prompt = runPrompt(argumentAt<QDBusObjectPath>(created, 1), m_promptWait);
    const QDBusVariant answer = co_await std::move(prompt);
    const auto prompted = qdbus_cast<QDBusObjectPath>(answer.variant());
    if (isNone(prompted))
        throw StoreError::failed(QStringLiteral("no keyring could be created"));
    co_return prompted;
}

QCoro::Task<bool> SecretServiceStore::contains(QString key)
{
    // Present though locked still counts: reading it would unlock it.
    auto searching = search(lookup(key, true));
    const Found found = co_await std::move(searching);
    co_return !found.unlocked.isEmpty() || !found.locked.isEmpty();
}

QCoro::Task<std::optional<QString>> SecretServiceStore::read(QString key)
{
    auto finding = unlockedItems(lookup(key, true));
    const QList<QDBusObjectPath> items = co_await std::move(finding);
    if (items.isEmpty())
        co_return std::nullopt;
    for (int attempt = 0;; ++attempt) {
        auto opening = session();
        const QDBusObjectPath transfer = co_await std::move(opening);
        QVariantList arguments;
        arguments.append(QVariant::fromValue(transfer));
        auto fetching = send(items.first().path(), itemInterface, QStringLiteral("GetSecret"), arguments);
        const QDBusMessage reply = co_await std::move(fetching);
        if (reply.errorName() == QLatin1String("org.freedesktop.Secret.Error.NoSession") && attempt == 0) {
            m_session = QDBusObjectPath();
            continue;
        }
        // Removed between the search and now.
        if (noSuchObject(reply.errorName()))
            co_return std::nullopt;
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw errorFrom(reply);
        co_return QString::fromUtf8(argumentAt<Secret>(reply, 0).value);
    }
}

QCoro::Task<> SecretServiceStore::write(QString key, QString value)
{
    Attributes attributes = lookup(key, true);
    attributes.insert(QStringLiteral("xdg:schema"), schemaName);
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), m_service);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes));

    QString collection = defaultAliasPath;
    bool unlocked = false;
    bool reopened = false;
    for (;;) {
        auto opening = session();
        const QDBusObjectPath transfer = co_await std::move(opening);
        const Secret secret{transfer, QByteArray(), value.toUtf8(), QStringLiteral("text/plain")};
        QVariantList arguments;
        arguments.append(properties);
        arguments.append(QVariant::fromValue(secret));
        // Replacing: an item with the same attributes is overwritten.
        arguments.append(true);
        auto storing = send(collection, collectionInterface, QStringLiteral("CreateItem"), arguments);
        const QDBusMessage reply = co_await std::move(storing);
        const QString error = reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorName();
        if (error == QLatin1String("org.freedesktop.Secret.Error.NoSession") && !reopened) {
            reopened = true;
            m_session = QDBusObjectPath();
            continue;
        }
        if (noSuchObject(error) && collection == defaultAliasPath) {
            auto finding = defaultCollection();
            collection = (co_await std::move(finding)).path();
            continue;
        }
        if (error == QLatin1String("org.freedesktop.Secret.Error.IsLocked") && !unlocked) {
            unlocked = true;
            QVariantList locked;
            locked.append(QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)}));
            auto unlocking = call(servicePath, serviceInterface, QStringLiteral("Unlock"), locked);
            const QDBusMessage unlock = co_await std::move(unlocking);
            auto prompt = runPrompt(argumentAt<QDBusObjectPath>(unlock, 1), m_promptWait);
            co_await std::move(prompt);
            continue;
        }
        if (!error.isEmpty())
            throw errorFrom(reply);
        auto prompt = runPrompt(argumentAt<QDBusObjectPath>(reply, 1), m_promptWait);
        co_await std::move(prompt);
        co_return;
    }
}

QCoro::Task<> SecretServiceStore::remove(QString key)
{
    // Every item of the key, whatever its type, as QtKeychain removes them.
    auto finding = unlockedItems(lookup(key, false));
    const QList<QDBusObjectPath> items = co_await std::move(finding);
    for (const QDBusObjectPath &item : items) {
        auto deleting = send(item.path(), itemInterface, QStringLiteral("Delete"), QVariantList());
        const QDBusMessage reply = co_await std::move(deleting);
        // Deleting what is not there leaves the store as asked.
        if (noSuchObject(reply.errorName()))
            continue;
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw errorFrom(reply);
        auto prompt = runPrompt(argumentAt<QDBusObjectPath>(reply, 0), m_promptWait);
        co_await std::move(prompt);
    }
}
