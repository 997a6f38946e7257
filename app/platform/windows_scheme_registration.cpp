/*
 * Converts between Qt strings and wide strings around the plain Win32 functions, which do the
 * registry work.
 */
#include "windows_scheme_registration.h"

#ifdef Q_OS_WIN

#include "windows/url_scheme_registry.h"

#include <QDir>

bool WindowsSchemeRegistration::registerScheme(const QString &executablePath, QString *error)
{
    std::wstring reason;
    // The registry command is read by Windows, which wants backslashes.
    const bool ok = vesk::win32::RegisterUrlScheme(QDir::toNativeSeparators(executablePath).toStdWString(), &reason);
    if (!ok && error)
        *error = QString::fromStdWString(reason);
    return ok;
}

QString WindowsSchemeRegistration::runningExecutablePath() const
{
    // No error is asked for, so a path that cannot be read arrives as an empty string.
    return QString::fromStdWString(vesk::win32::RunningExecutablePath());
}

#endif // Q_OS_WIN
