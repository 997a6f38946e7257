#include "secret_prompt.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

bool SecretPrompt::listen(
    QDBusConnection bus, const QString &service, const QString &path, std::chrono::milliseconds wait)
{
    // Watched before the prompt is shown: messages on one connection reach
    // the bus in order, so an end after the prompt is never missed.
    auto *owner = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this, bus] {
        if (m_done)
            return;
        // An answer the service sent just before it ended still counts: the
        // bus's reply to a question asked now comes after it.
        auto *settled = new QDBusPendingCallWatcher(
            bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("GetId"))),
            this);
        connect(settled, &QDBusPendingCallWatcher::finished, this, [this, settled] {
            settled->deleteLater();
            if (m_done)
                return;
            m_vanished = true;
            end();
        });
    });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_done)
            return;
        m_timedOut = true;
        end();
    });
    m_deadline.start(wait);
    // The receiver's destruction ends the subscription.
    return bus.connect(
        service, path, interfaceName, QStringLiteral("Completed"), this, SLOT(completed(bool, QDBusVariant)));
}

void SecretPrompt::completed(bool dismissed, const QDBusVariant &result)
{
    if (m_done)
        return;
    m_dismissed = dismissed;
    m_result = result;
    end();
}

void SecretPrompt::end()
{
    m_done = true;
    m_deadline.stop();
    emit done();
}
