#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

#include <chrono>

// Follows one Secret Service prompt (the service's own dialogue that asks
// the user to unlock or create a keyring) until the user has answered, the
// service has left the bus, or the wait has passed: a keyring daemon that
// ends while it asks never sends the answer.
// Listening starts before the prompt is shown, so the answer cannot be missed.
class SecretPrompt : public QObject {
    Q_OBJECT

public:
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Secret.Prompt");

    // `wait` counts from now.
    bool listen(QDBusConnection bus, const QString &service, const QString &path, std::chrono::milliseconds wait);

    bool isDone() const { return m_done; }
    bool dismissed() const { return m_dismissed; }
    // The service that showed the prompt left the bus, or another took its
    // name: no answer will come.
    bool vanished() const { return m_vanished; }
    bool timedOut() const { return m_timedOut; }
    // What the completed step gives back (a created collection's path).
    QDBusVariant result() const { return m_result; }

signals:
    void done();

private slots:
    void completed(bool dismissed, const QDBusVariant &result);

private:
    void end();

    bool m_done = false;
    bool m_dismissed = false;
    bool m_vanished = false;
    bool m_timedOut = false;
    QDBusVariant m_result;
    QTimer m_deadline;
};
