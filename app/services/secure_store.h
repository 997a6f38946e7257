#pragma once

#include "user_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the platform's secure store, worded for the user.
class StoreError : public UserError {
public:
    enum class Kind { NoBackend, AccessDenied, Other };
    StoreError(Kind kind, const QString &message);
    // The user's wording of each kind; `detail` is the store's own reason.
    static StoreError noBackend(const QString &detail);
    static StoreError accessDenied(const QString &detail);
    static StoreError failed(const QString &detail);
    Kind kind() const { return m_kind; }
    QString message() const { return userText(); }

private:
    Kind m_kind;
};

// The small asynchronous key-value store that holds settings and sign-ins.
// Every operation either completes or throws StoreError.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<bool> contains(QString key) = 0;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The process-wide store: the platform's own (the Secret Service on Linux,
    // the keychain elsewhere) unless replaced.
    static SecureStore &instance();
    static void setInstance(std::unique_ptr<SecureStore> store);
};
