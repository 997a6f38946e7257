#include "user.h"

#include "address.h"
#include "app_config.h"
#include "http_client.h"
#include "json_fields.h"
#include "net_errors.h"
#include "qml_singleton.h"
#include "secure_store.h"
#include "without_secret.h"

#include <QCoreApplication>

#include <exception>
#include <optional>

namespace {

const QString sessionHeader = QStringLiteral("x-api-session");

QUrl service(QStringView path)
{
    return Address(AppConfig::current().serviceApiUrl).path(path).url();
}

HttpRequest sessionGet(const QUrl &url, const QString &token)
{
    return HttpRequest::get(url, User::sessionHeaders(token));
}

// "Content-Type" first; the body sets its value.
HttpRequest sessionPost(const QUrl &url, const QString &token)
{
    HeaderSet headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    headers.append(User::sessionHeaders(token));
    return HttpRequest::post(url, std::move(headers));
}

QUrl accountAddress(const QString &token)
{
    return Address(AppConfig::current().serviceApiUrl).path(u"/account").query(u"session", token).url();
}

} // namespace

User::User(QObject *parent)
    : QObject(parent)
    , m_save(this, QStringLiteral("Keeping the creator sign-in"))
    , m_signOut(this, QStringLiteral("Signing out of the creator account"))
{
}

HeaderSet User::sessionHeaders(const QString &session)
{
    return {{sessionHeader, session}};
}

User *User::instance()
{
    // Parented to whatever application object runs: qApp would claim it is a
    // QGuiApplication, which it is not in tests without a window.
    static User *user = new User(QCoreApplication::instance());
    return user;
}

User *User::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

QCoro::Task<int> User::login(QString username, QString password)
{
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    const HttpResponse answer = co_await HttpClient::send(HttpRequest::post(service(u"/login")).jsonBody(body));
    if (answer.ok()) {
        fromJson(answer.json());
        // Not waited for: the sign-in holds for this run even when the store
        // cannot keep it, and the store's failure reaches the error surface.
        m_save.start(save(), [] {});
        m_signedIn = true;
        m_signedOut = false;
    }
    emit handOffServerWanted();
    emit changed();
    co_return answer.status;
}

QCoro::Task<> User::save()
{
    co_await SecureStore::instance().write(sessionKey, m_session);
}

QCoro::Task<bool> User::load()
{
    const std::optional<QString> stored = co_await SecureStore::instance().read(sessionKey);
    if (!stored)
        co_return false;
    m_session = *stored;
    co_return true;
}

QCoro::Task<bool> User::get()
{
    const QString token = m_session;
    const QUrl url = accountAddress(token);
    HttpResponse answer;
    std::optional<QString> unreached;
    try {
        answer = co_await HttpClient::send(sessionGet(url, token));
    } catch (const TransportError &error) {
        unreached = withoutSecret(error.message(), url, token);
    }
    if (unreached)
        throw TransportError(*unreached);
    if (!answer.ok())
        co_return false;
    fromJson(answer.json());
    m_signedIn = true;
    m_signedOut = false;
    emit handOffServerWanted();
    emit changed();
    co_return true;
}

QCoro::Task<bool> User::update(QString username, QString email, QString gumroad, QString shopify)
{
    Json body = Json::object();
    const auto keep = [&body](const char *key, const QString &value) {
        if (!value.isEmpty())
            body[key] = value.toStdString();
    };
    keep("username", username);
    keep("email", email);
    keep("gumroad", gumroad);
    keep("shopify", shopify);
    const HttpResponse answer = co_await HttpClient::send(sessionPost(service(u"/account"), m_session).jsonBody(body));
    if (!answer.ok())
        co_return false;
    fromJson(answer.json());
    co_return true;
}

QCoro::Task<bool> User::logout()
{
    const QString ending = m_session;
    m_session.clear();
    // The key goes with the sign-in: nothing hands it out any more.
    m_apiKey.clear();
    m_signedIn = false;
    m_signedOut = true;

    // Neither a failed request nor a failing store keeps the user signed in
    // here: both are raised only after the store was asked and watchers told.
    std::exception_ptr failure;
    int status = 0;
    try {
        status = (co_await HttpClient::send(sessionGet(service(u"/logout"), ending))).status;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await SecureStore::instance().remove(sessionKey);
    } catch (...) {
        // The store's failure says more: the sign-in may come back at the
        // next start.
        failure = std::current_exception();
    }
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return status == 200;
}

void User::signOut()
{
    m_signOut.start(logout(), [](bool) {});
}

void User::fromJson(const Json &record)
{
    JsonFields::object(record, "account");
    QString username = JsonFields::string(record, "username");
    QString email = JsonFields::string(record, "email");
    JsonFields::integer(record, "account-type");
    QString created = JsonFields::string(record, "created");
    QString gumroad = JsonFields::string(record, "gumroad");
    QString shopify = JsonFields::string(record, "shopify");
    const std::optional<QString> session = JsonFields::optionalString(record, "session");
    QString apiKey = JsonFields::string(record, "api-key");

    m_username = std::move(username);
    m_email = std::move(email);
    m_created = std::move(created);
    m_gumroad = std::move(gumroad);
    m_shopify = std::move(shopify);
    // An answer without a token of its own leaves the one held.
    if (session && !session->isEmpty())
        m_session = *session;
    m_apiKey = std::move(apiKey);
}

void User::resetForTest()
{
    m_save.drop();
    m_signOut.drop();
    m_signedIn = false;
    m_signedOut = false;
    m_username.clear();
    m_email.clear();
    m_created.clear();
    m_gumroad.clear();
    m_shopify.clear();
    m_apiKey.clear();
    m_session.clear();
}
