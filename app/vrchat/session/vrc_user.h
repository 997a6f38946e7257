#pragma once

#include "header_set.h"
#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;
class QUrl;
struct HttpRequest;

// The single VRChat session of the process: the header set every VRChat
// request starts from, the signed-in identity, the service token issued for
// this sign-in, and whether the restore at start has finished. Only the
// cookie is kept across runs, in the secure store.
class VrcUser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

public:
    static inline const QString cookieKey = QStringLiteral("vrc-cookie");
    static inline const QString permissionTag = QStringLiteral("system_avatar_access");

    // What a sign-in gave: a second factor to ask for, a message for the
    // user, or neither.
    struct LoginResult {
        std::optional<QString> factorKind;
        std::optional<QString> error;
        // VRChat accepted the sign-in but the service did not register it.
        bool unregistered = false;
    };

    static VrcUser *instance();
    static VrcUser *create(QQmlEngine *, QJSEngine *);

    bool signedIn() const { return m_signedIn; }
    bool loaded() const { return m_loaded; }
    QString userId() const { return m_userId; }
    QString displayName() const { return m_displayName; }
    QString session() const { return m_session; }

    // A copy of the header set, in insertion order; every VRChat request
    // starts from one, so later changes never reach a request already made.
    HeaderSet headers() const { return m_requestHeaders; }
    // A POST to the service that carries this sign-in's token: "Content-Type"
    // first (the body sets its value), then "x-api-session".
    HttpRequest servicePost(const QUrl &url) const;

    // Signs in with credentials, or with the header set as it stands when
    // no username is given.
    QCoro::Task<LoginResult> login(
        std::optional<QString> username = std::nullopt, std::optional<QString> password = std::nullopt);
    // Sends the second-factor code; the credentials leave the header set
    // whatever the outcome.
    QCoro::Task<bool> verify(QString kind, QString code);
    // Puts a stored cookie into the header set; true when one was found.
    QCoro::Task<bool> load();
    // The start-up restore has finished, whatever its outcome.
    void setLoaded();
    // Forgets the cookie at once, then deletes it from the store.
    QCoro::Task<> clearCookies();
    // Signs out locally: nothing is sent anywhere. Memory is cleared and
    // watchers told before the store is asked to delete the cookie, so a
    // store that fails still leaves the user signed out (and the failure
    // raised).
    QCoro::Task<> logout();

    // For pages: logout(), followed through `changed`.
    Q_INVOKABLE void signOut();
    // A fresh sign-in with the credentials of the attempt that asked for the
    // code (kept for this after a verification took them out of the header
    // set), which makes VRChat send a new e-mail code. The cookie is
    // forgotten first.
    QCoro::Task<LoginResult> resendCode();

    // Back to the state of a fresh process; tests only.
    void resetForTest();

signals:
    void changed();

private:
    explicit VrcUser(QObject *parent = nullptr);
    static HeaderSet initialHeaders();
    // The identity, token and credentials of a sign-in that did not
    // complete; the cookie stays.
    void forgetIdentity();
    // A sign-in that cannot stand: nothing of it stays, in memory or stored.
    QCoro::Task<> forgetSignIn();

    bool m_signedIn = false;
    bool m_loaded = false;
    QString m_userId;
    QString m_displayName;
    QString m_session;
    HeaderSet m_requestHeaders;
    // The "Authorization" value of a sign-in waiting for its second factor,
    // for "Resend code"; gone once the sign-in ends either way.
    QString m_pendingCredentials;
    PageTask m_signOut;
};
