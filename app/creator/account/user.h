#pragma once

#include "header_set.h"
#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

class QQmlEngine;
class QJSEngine;

// The single creator account of the process: the service's account record,
// the token of this sign-in and whether it holds. Only the token is kept
// across runs, in the secure store; everything else is fetched again.
//
// Watchers (`changed`) hear of every login attempt, of a successful account
// fetch and of a sign-out; saving the token and updating the account stay
// silent.
class User : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString created READ created NOTIFY changed)
    Q_PROPERTY(QString gumroad READ gumroad NOTIFY changed)
    Q_PROPERTY(QString shopify READ shopify NOTIFY changed)
    // What the SDK receives; readable by the profile page, never logged.
    Q_PROPERTY(QString apiKey READ apiKey NOTIFY changed)

public:
    using Json = nlohmann::ordered_json;

    static inline const QString sessionKey = QStringLiteral("creator-session");

    static User *instance();
    static User *create(QQmlEngine *, QJSEngine *);

    bool signedIn() const { return m_signedIn; }
    QString username() const { return m_username; }
    QString email() const { return m_email; }
    // When the account was registered, as the service writes it.
    QString created() const { return m_created; }
    QString gumroad() const { return m_gumroad; }
    QString shopify() const { return m_shopify; }
    QString apiKey() const { return m_apiKey; }
    // The service's token for this sign-in, sent as "x-api-session" by every
    // creator-side request.
    QString session() const { return m_session; }
    // The header that signs a creator-side request with this sign-in, or
    // with the token given.
    HeaderSet sessionHeaders() const { return sessionHeaders(m_session); }
    static HeaderSet sessionHeaders(const QString &session);
    // From a sign-out until the next sign-in: the SDK hand-off answers
    // nobody meanwhile. A run that never signed out is not signed out, so a
    // failed first sign-in still hands out an empty key.
    bool signedOut() const { return m_signedOut; }

    // POST /login. Gives the status (200, 401 for wrong credentials, any
    // other on failure); only a 200 changes anything. Watchers are told
    // after every attempt.
    QCoro::Task<int> login(QString username, QString password);
    // Writes the token under "creator-session".
    QCoro::Task<> save();
    // Takes the stored token, if any, without asking the service.
    QCoro::Task<bool> load();
    // Fetches the account for the token held; true when the service took it.
    QCoro::Task<bool> get();
    // Sends the values that are not empty, so the service keeps the others;
    // true when it took them. Watchers are not told.
    QCoro::Task<bool> update(QString username, QString email, QString gumroad, QString shopify);
    // Signs out here first, whatever the service or the store say: the token
    // and the API key leave memory, the other fields stay for the profile
    // page until the next sign-in. Then ends the session at the service and
    // deletes the stored token. True
    // when the service answered 200. A store that fails, or a service out
    // of reach, is raised after the store was asked and watchers told.
    QCoro::Task<bool> logout();

    // For pages: logout(), followed through `changed`.
    Q_INVOKABLE void signOut();

    // Fills the fields from an account record. All or nothing: a missing,
    // null or mistyped key throws KindError and leaves every field as it was.
    void fromJson(const Json &record);

    // Back to the state of a fresh process; tests only.
    void resetForTest();

signals:
    void changed();
    // A sign-in was attempted or restored: this is where the SDK hand-off
    // server is to be started, so the SDK in Unity can receive the API key.
    void handOffServerWanted();

private:
    explicit User(QObject *parent = nullptr);

    bool m_signedIn = false;
    bool m_signedOut = false;
    QString m_username;
    QString m_email;
    QString m_created;
    QString m_gumroad;
    QString m_shopify;
    QString m_apiKey;
    QString m_session;
    PageTask m_save;
    PageTask m_signOut;
};
