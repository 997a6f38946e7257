#include "app_info.h"

#include "build_config.h"

#include <QCoreApplication>

namespace {
QString &currentVersion()
{
    static QString version;
    return version;
}
} // namespace

namespace AppInfo {

QString packagedVersion()
{
    // The host stamps the application object with the packaged version; fall
    // back to the build's own copy when running without a host (tests).
    const QString fromApp = QCoreApplication::applicationVersion();
    return fromApp.isEmpty() ? QString::fromUtf8(BuildConfig::packageVersion) : fromApp;
}

QString versionWithoutBuild(const QString &packaged)
{
    const qsizetype plus = packaged.indexOf(u'+');
    return plus < 0 ? packaged : packaged.left(plus);
}

QString appVersion()
{
    return currentVersion();
}

void setAppVersion(const QString &version)
{
    currentVersion() = version;
}

void readPackagedVersion()
{
    setAppVersion(versionWithoutBuild(packagedVersion()));
}

const QString &userAgent()
{
    static const QString agent = [] {
        if (currentVersion().isEmpty())
            readPackagedVersion();
        return QStringLiteral("VeskVovaredu/") + currentVersion() + u' ' + QString::fromUtf8(BuildConfig::contactEmail);
    }();
    return agent;
}

} // namespace AppInfo
