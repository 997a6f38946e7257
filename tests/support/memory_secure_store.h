#pragma once

#include "services/secure_store.h"

#include <QHash>

// An in-memory store for unit tests. It can be told to fail, so that the
// callers' handling of an unreachable store can be exercised.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<bool> contains(QString key) override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> values;
    std::optional<StoreError::Kind> failWith;

private:
    void failIfAsked() const;
};
