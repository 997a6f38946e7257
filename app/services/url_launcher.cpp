#include "url_launcher.h"

#include "debug_log.h"

#include <QDesktopServices>

UrlLauncher::UrlLauncher(QObject *parent)
    : QObject(parent)
{
}

bool UrlLauncher::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

bool UrlLauncher::open(const QUrl &url) const
{
    // Addresses come from servers: another scheme could open a file share
    // or any other registered handler with one click.
    if (!isWebAddress(url)) {
        debugLog(QStringLiteral("Not opened: only web addresses with a host are opened (this one is \"%1\").")
                     .arg(url.scheme().left(32)));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool UrlLauncher::openOrReport(const QUrl &url) const
{
    if (open(url))
        return true;
    debugLog(QStringLiteral("Error: Could not launch ") + url.toString());
    return false;
}
