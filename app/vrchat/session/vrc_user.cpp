#include "vrc_user.h"

#include "address.h"
#include "app_config.h"
#include "app_info.h"
#include "http_client.h"
#include "json_fields.h"
#include "net_errors.h"
#include "qml_singleton.h"
#include "secure_store.h"

#include <QCoreApplication>

namespace {

const QString authorization = QStringLiteral("Authorization");
const QString cookie = QStringLiteral("Cookie");

QUrl vrchat(QStringView path)
{
    return Address(AppConfig::current().vrchatApiUrl).path(path).url();
}

} // namespace

VrcUser::VrcUser(QObject *parent)
    : QObject(parent)
    , m_requestHeaders(initialHeaders())
    , m_signOut(this, QStringLiteral("Signing out of VRChat"))
{
}

HeaderSet VrcUser::initialHeaders()
{
    return {{QStringLiteral("User-Agent"), AppInfo::userAgent()}};
}

VrcUser *VrcUser::instance()
{
    // Parented to whatever application object runs: qApp would claim it is a
    // QGuiApplication, which it is not in tests without a window.
    static VrcUser *user = new VrcUser(QCoreApplication::instance());
    return user;
}

VrcUser *VrcUser::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

HttpRequest VrcUser::servicePost(const QUrl &url) const
{
    // Built from its own headers, not m_requestHeaders, so VRChat's cookie and credentials do not
    // go to the service.
    return HttpRequest::post(url,
        {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("x-api-session"), m_session}});
}

QCoro::Task<VrcUser::LoginResult> VrcUser::login(std::optional<QString> username, std::optional<QString> password)
{
    if (username) {
        const QByteArray credentials = (*username + u':' + password.value_or(QString())).toUtf8();
        m_pendingCredentials = QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64());
        Headers::set(m_requestHeaders, authorization, m_pendingCredentials);
    }

    const HttpResponse answer = co_await HttpClient::send(HttpRequest::get(vrchat(u"/auth/user"), headers()));
    if (!answer.ok()) {
        co_return LoginResult{
            std::nullopt, answer.status == 401 ? tr("Username and/or Password incorrect") : tr("Something went wrong")};
    }

    if (const auto setCookie = answer.header("set-cookie")) {
        const QString text = QString::fromLatin1(*setCookie);
        Headers::set(m_requestHeaders, cookie, text);
        co_await SecureStore::instance().write(cookieKey, text);
    }

    using JsonFields::Json;
    const Json user = answer.json();
    JsonFields::object(user, "user");
    if (user.contains("requiresTwoFactorAuth")) {
        const QStringList kinds = JsonFields::stringList(user, "requiresTwoFactorAuth");
        if (kinds.isEmpty())
            throw KindError(QStringLiteral("\"requiresTwoFactorAuth\" names no second factor."));
        co_return LoginResult{kinds.first(), std::nullopt};
    }

    m_userId = JsonFields::string(user, "id");
    m_displayName = JsonFields::string(user, "displayName");

    Json registration = Json::object();
    registration["id"] = user["id"];
    registration["username"] = JsonFields::member(user, "username");
    registration["displayName"] = user["displayName"];
    const HttpResponse registered = co_await HttpClient::send(
        HttpRequest::post(Address(AppConfig::current().serviceApiUrl).path(u"/session").url()).jsonBody(registration));
    if (!registered.ok()) {
        // Without the service's token nothing can be redeemed or uploaded, so
        // this run stays signed out. The cookie is VRChat's and still good: a
        // service that is briefly down (a 502 from its proxy) must not cost
        // the user the password and second factor at the next start.
        forgetIdentity();
        co_return LoginResult{std::nullopt, tr("Something went wrong"), true};
    }
    m_session = JsonFields::string(registered.json(), "session");

    if (JsonFields::stringList(user, "tags").contains(permissionTag)) {
        m_signedIn = true;
        m_pendingCredentials.clear();
        emit changed();
        co_return LoginResult{};
    }
    co_await forgetSignIn();
    co_return LoginResult{std::nullopt, tr("You do not meet the required permissions to upload avatars")};
}

void VrcUser::forgetIdentity()
{
    m_signedIn = false;
    m_session.clear();
    m_userId.clear();
    m_displayName.clear();
    m_pendingCredentials.clear();
    Headers::remove(m_requestHeaders, authorization);
}

QCoro::Task<> VrcUser::forgetSignIn()
{
    forgetIdentity();
    co_await clearCookies();
}

QCoro::Task<bool> VrcUser::verify(QString kind, QString code)
{
    // From here the cookie alone identifies the session; otherwise the first login's credentials
    // would go along with the code and with the login() after it.
    Headers::remove(m_requestHeaders, authorization);
    const QUrl url = Address(AppConfig::current().vrchatApiUrl)
                         .path(u"/auth/twofactorauth/")
                         .segment(kind.toLower())
                         .path(u"/verify")
                         .url();
    const HttpResponse answer
        = co_await HttpClient::send(HttpRequest::post(url, headers()).formBody(QStringLiteral("code"), code));
    if (!answer.ok())
        co_return false;
    const auto result = answer.json();
    // A successful status is not yet a verified code: a body without "verified" counts as a wrong
    // code, while a "verified" of another kind throws.
    if (!result.is_object() || !result.contains("verified"))
        co_return false;
    co_return JsonFields::boolean(result, "verified");
}

QCoro::Task<bool> VrcUser::load()
{
    const auto stored = co_await SecureStore::instance().read(cookieKey);
    if (!stored || stored->isEmpty())
        co_return false;
    // Restores the cookie for later requests but asks VRChat nothing and leaves signedIn() as it
    // is; that takes a login() without a user name.
    Headers::set(m_requestHeaders, cookie, *stored);
    co_return true;
}

void VrcUser::setLoaded()
{
    m_loaded = true;
    emit changed();
}

QCoro::Task<> VrcUser::clearCookies()
{
    Headers::remove(m_requestHeaders, cookie);
    co_await SecureStore::instance().remove(cookieKey);
}

QCoro::Task<> VrcUser::logout()
{
    m_signedIn = false;
    m_session.clear();
    m_userId.clear();
    m_displayName.clear();
    m_pendingCredentials.clear();
    m_requestHeaders = initialHeaders();
    emit changed();
    co_await SecureStore::instance().remove(cookieKey);
}

void VrcUser::signOut()
{
    m_signOut.start(logout(), [] {});
}

QCoro::Task<VrcUser::LoginResult> VrcUser::resendCode()
{
    // The cookie is gone from the header set before the new request leaves;
    // the credentials go back in as the first attempt had them.
    co_await clearCookies();
    if (!m_pendingCredentials.isEmpty())
        Headers::set(m_requestHeaders, authorization, m_pendingCredentials);
    co_return co_await login();
}

void VrcUser::resetForTest()
{
    // Unlike logout(), this leaves the secure store alone and emits nothing; m_loaded is reset as
    // well.
    m_signedIn = false;
    m_loaded = false;
    m_userId.clear();
    m_displayName.clear();
    m_session.clear();
    m_pendingCredentials.clear();
    m_requestHeaders = initialHeaders();
}
