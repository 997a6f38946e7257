#pragma once

#include <QString>

// Application-wide values derived from the packaged version.
namespace AppInfo {

// The packaged version as the package information gives it, e.g. "1.1.1+1".
QString packagedVersion();

// The packaged version up to its first "+": "1.1.1".
QString appVersion();
void setAppVersion(const QString &version);

// Reads the packaged version into appVersion. Start-up calls this before
// anything can build userAgent.
void readPackagedVersion();

// "VeskVovaredu/<appVersion> <contact>", built on first use and then fixed.
const QString &userAgent();

// Cuts a packaged version at its first "+".
QString versionWithoutBuild(const QString &packaged);

} // namespace AppInfo
