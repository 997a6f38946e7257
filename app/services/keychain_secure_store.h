#pragma once

#include "secure_store.h"

// The platform's keychain through QtKeychain: Credential Manager on Windows,
// the Secret Service on Linux. The plaintext fallback stays off.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Vesk Vovaredu"));

    QCoro::Task<bool> contains(QString key) override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
