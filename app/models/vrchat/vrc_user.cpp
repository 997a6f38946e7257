/*
 * Holds the session's request headers, seeded with the user agent; a cookie read from the secure
 * store joins them, while a separate call tells pages that the restore has ended.
 */
#include "vrc_user.h"

#include "app_info.h"
#include "services/secure_store.h"

#include <QGuiApplication>
#include "qml_singleton.h"

VrcUser::VrcUser(QObject *parent)
    : QObject(parent)
    , m_requestHeaders{{QStringLiteral("User-Agent"), AppInfo::userAgent()}}
{
}

VrcUser *VrcUser::instance()
{
    static VrcUser *user = new VrcUser(qApp);
    return user;
}

VrcUser *VrcUser::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

QCoro::Task<bool> VrcUser::load()
{
    const auto cookie = co_await SecureStore::instance().read(cookieKey);
    if (!cookie || cookie->isEmpty())
        co_return false;
    // Replaces a Cookie entry already there, so loading again leaves one.
    Headers::set(m_requestHeaders, QStringLiteral("Cookie"), *cookie);
    co_return true;
}

void VrcUser::setLoaded()
{
    m_loaded = true;
    emit changed();
}
