/*
 * Holds the process-wide store in a single slot, filled with the keychain store on first use
 * unless a replacement was set before.
 */
#include "secure_store.h"

#include "services/keychain_secure_store.h"

StoreError::StoreError(Kind kind, const QString &message)
    : UserError(message, message, UserError::Kind::Unexpected)
    , m_kind(kind)
{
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
    if (!store)
        store = std::make_unique<KeychainSecureStore>();
    return *store;
}

void SecureStore::setInstance(std::unique_ptr<SecureStore> store)
{
    // Destroys the previous store, so references from instance() must not be used afterwards.
    slot() = std::move(store);
}
