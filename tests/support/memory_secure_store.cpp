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

QCoro::Task<bool> MemorySecureStore::stillHereAfterATurn() const
{
    const std::weak_ptr<int> alive = m_alive;
    co_await nextTurn();
    co_return !alive.expired();
}

void MemorySecureStore::failIfAsked() const
{
    if (failWith)
        throw StoreError(*failWith, QStringLiteral("The secure store is not reachable."));
}

QCoro::Task<bool> MemorySecureStore::contains(QString key)
{
    // Named: GCC 12 destroys temporaries of an awaited expression twice.
    auto turn = stillHereAfterATurn();
    if (!co_await std::move(turn))
        co_return false;
    failIfAsked();
    co_return values.contains(key);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    // Named: GCC 12 destroys temporaries of an awaited expression twice.
    auto turn = stillHereAfterATurn();
    if (!co_await std::move(turn))
        co_return std::nullopt;
    failIfAsked();
    const auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    // Named: GCC 12 destroys temporaries of an awaited expression twice.
    auto turn = stillHereAfterATurn();
    if (!co_await std::move(turn))
        co_return;
    failIfAsked();
    values.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    // Named: GCC 12 destroys temporaries of an awaited expression twice.
    auto turn = stillHereAfterATurn();
    if (!co_await std::move(turn))
        co_return;
    failIfAsked();
    values.remove(key);
}
