#pragma once

#include "secure_store.h"

#include <QHash>

#include <memory>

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
    // Whether the store still exists once the turn it waits for comes: a
    // test may end, and its store go, while a write of the application is
    // still on its way. Such an operation is dropped.
    QCoro::Task<bool> stillHereAfterATurn() const;
    void failIfAsked() const;

    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
