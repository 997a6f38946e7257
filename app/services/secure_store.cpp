#include "secure_store.h"

#include "keychain_secure_store.h"

#include <QCoreApplication>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include "secret_service_store.h"
#endif

StoreError::StoreError(Kind kind, const QString &message)
    : UserError(message, message, UserError::Kind::Unexpected)
    , m_kind(kind)
{
}

StoreError StoreError::noBackend(const QString &detail)
{
    return StoreError(Kind::NoBackend,
        QCoreApplication::translate(
            "SecureStore", "No secure store (such as GNOME Keyring or KWallet) is available: %1.")
            .arg(detail));
}

StoreError StoreError::accessDenied(const QString &detail)
{
    return StoreError(Kind::AccessDenied,
        QCoreApplication::translate("SecureStore",
            "Access to the secure store was denied: %1. "
            "Unlock the keyring or allow access, then restart.")
            .arg(detail));
}

StoreError StoreError::failed(const QString &detail)
{
    return StoreError(
        Kind::Other, QCoreApplication::translate("SecureStore", "The secure store failed: %1.").arg(detail));
}

namespace {
std::unique_ptr<SecureStore> &slot()
{
    static std::unique_ptr<SecureStore> store;
    return store;
}
} // namespace

SecureStore &SecureStore::instance()
{
    auto &store = slot();
    if (!store) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        store = std::make_unique<SecretServiceStore>();
#else
        store = std::make_unique<KeychainSecureStore>();
#endif
    }
    return *store;
}

void SecureStore::setInstance(std::unique_ptr<SecureStore> store)
{
    // Destroys the previous store, so references from instance() must not be used afterwards.
    slot() = std::move(store);
}
