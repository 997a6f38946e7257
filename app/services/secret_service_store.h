#pragma once

#include "secure_store.h"

#include <QDBusObjectPath>
#include <QList>
#include <QMap>

#include <chrono>

// The freedesktop Secret Service, spoken over Qt's own session-bus
// connection. Going through QtKeychain would load libsecret with GIO and
// GObject at start-up, and open a second bus connection, only to read two
// settings; this keeps start-up on what Qt has loaded already.
//
// Items are kept exactly as QtKeychain keeps them (schema "org.qt.keychain",
// attributes "user" = key, "server" = service, "type" = "plaintext", the
// service as label), so what either of them wrote the other reads.
//
// Every wait is bounded: a call by D-Bus's own reply time-out, a prompt by
// `promptWait` and by the service's presence on the bus; a store that does
// not answer ends the operation with StoreError.
class SecretServiceStore final : public SecureStore {
public:
    // Long enough to find the dialogue and type a password.
    static constexpr std::chrono::milliseconds defaultPromptWait = std::chrono::minutes(5);

    explicit SecretServiceStore(
        QString service = QStringLiteral("Vesk Vovaredu"), std::chrono::milliseconds promptWait = defaultPromptWait);

    QCoro::Task<bool> contains(QString key) override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    struct Found {
        QList<QDBusObjectPath> unlocked;
        QList<QDBusObjectPath> locked;
    };

    QMap<QString, QString> lookup(const QString &key, bool textOnly) const;
    QCoro::Task<Found> search(QMap<QString, QString> attributes);
    QCoro::Task<QList<QDBusObjectPath>> unlockedItems(QMap<QString, QString> attributes);
    QCoro::Task<QDBusObjectPath> session();
    QCoro::Task<QDBusObjectPath> defaultCollection();

    QString m_service;
    std::chrono::milliseconds m_promptWait;
    // One transfer session for the life of the bus connection; reopened when
    // the service has forgotten it (a restarted keyring daemon).
    QDBusObjectPath m_session;
};
