/*
 * One process-wide gate, made on first use, holds a flag and a single-shot timer; open() and the
 * timer's expiry both end in release(), whose signal wakes the coroutines waiting in opened().
 */
#include "network_gate.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTimer>

namespace {

class Gate : public QObject {
    Q_OBJECT
public:
    bool held = false;
    QTimer deadline;

    Gate()
    {
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, &Gate::release);
    }

    void release()
    {
        deadline.stop();
        // Only the call that ends a hold emits; opening an open gate wakes nobody.
        if (!std::exchange(held, false))
            return;
        emit opened();
    }

signals:
    void opened();
};

Gate &gate()
{
    static Gate *instance = new Gate;
    return *instance;
}

} // namespace

namespace NetworkGate {

void hold(std::chrono::milliseconds longest)
{
    Gate &g = gate();
    g.held = true;
    g.deadline.start(longest);
}

void open()
{
    gate().release();
}

bool isOpen()
{
    return !gate().held;
}

QCoro::Task<> opened()
{
    // Checked again after waking, since a new hold() may have closed the gate meanwhile.
    while (!isOpen()) {
        auto released = qCoro(&gate(), &Gate::opened);
        co_await std::move(released);
    }
}

} // namespace NetworkGate

#include "network_gate.moc"
