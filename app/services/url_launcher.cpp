#include "url_launcher.h"

#include "core/debug_log.h"

#include <QDesktopServices>

UrlLauncher::UrlLauncher(QObject *parent)
    : QObject(parent)
{
}

bool UrlLauncher::open(const QUrl &url) const
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool UrlLauncher::openOrReport(const QUrl &url) const
{
    if (open(url))
        return true;
    debugLog(QStringLiteral("Error: Could not launch ") + url.toString());
    return false;
}
