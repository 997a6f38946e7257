#include "memory_secure_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
// Every call completes on a later turn of the event loop, like the real store.
QCoro::Task<> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0ms);
    co_await timer;
}
} // namespace

void MemorySecureStore::failIfAsked() const
{
    if (failWith)
        throw StoreError(*failWith, QStringLiteral("The secure store is not reachable."));
}

QCoro::Task<bool> MemorySecureStore::contains(QString key)
{
    co_await nextTurn();
    failIfAsked();
    co_return values.contains(key);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await nextTurn();
    failIfAsked();
    const auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    co_await nextTurn();
    failIfAsked();
    values.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    co_await nextTurn();
    failIfAsked();
    values.remove(key);
}
