#include "scheme_registration.h"

#include "debug_log.h"
#include "windows_scheme_registration.h"
#include "xdg_scheme_registration.h"

#include <exception>

std::unique_ptr<SchemeRegistration> SchemeRegistration::forPlatform()
{
#if defined(Q_OS_WIN)
    return std::make_unique<WindowsSchemeRegistration>();
#elif defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return std::make_unique<XdgSchemeRegistration>();
#else
    return nullptr;
#endif
}

void registerUrlScheme()
{
    const auto report = [](const QString &reason) {
        debugLog(QStringLiteral("The URL scheme vovaredu could not be registered: %1").arg(reason));
    };
    // Start-up must go on whatever happens here; the scheme is a convenience.
    try {
        const std::unique_ptr<SchemeRegistration> registration = SchemeRegistration::forPlatform();
        if (!registration)
            return;
        QString error;
        if (!registration->registerScheme(registration->runningExecutablePath(), &error))
            report(error);
    } catch (const std::exception &e) {
        report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // A thrown value of any other type has no text that can be read, so a fixed reason is
        // reported.
        report(QStringLiteral("unknown error"));
    }
}
