#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

// Follows one Secret Service prompt (the service's own dialogue that asks
// the user to unlock or create a keyring) until the user has answered.
// Listening starts before the prompt is shown, so the answer cannot be missed.
class SecretPrompt : public QObject {
    Q_OBJECT

public:
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Secret.Prompt");

    bool listen(QDBusConnection bus, const QString &service, const QString &path);

    bool isDone() const { return m_done; }
    bool dismissed() const { return m_dismissed; }
    // What the completed step gives back (a created collection's path).
    QDBusVariant result() const { return m_result; }

signals:
    void done();

private slots:
    void completed(bool dismissed, const QDBusVariant &result);

private:
    bool m_done = false;
    bool m_dismissed = false;
    QDBusVariant m_result;
};
