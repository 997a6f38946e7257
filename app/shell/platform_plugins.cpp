#include "platform_plugins.h"

#include "app_info.h"
#include "debug_log.h"
#include "secure_store.h"

#include <QDir>
#include <QStandardPaths>

#include <exception>
#include <stdexcept>

namespace {

void prepareStandardFolders()
{
    // The thumbnail cache and other per-user files live here.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        throw std::runtime_error("the cache folder cannot be created: " + cache.toStdString());
}

} // namespace

QList<PlatformPlugin> standardPlatformPlugins()
{
    return {
        {QStringLiteral("secure_store"), [] { SecureStore::instance(); }},
        {QStringLiteral("package_info"), [] { AppInfo::readPackagedVersion(); }},
        {QStringLiteral("standard_folders"), prepareStandardFolders},
        // QDesktopServices needs no set-up of its own; listed so the order stays visible.
        {QStringLiteral("url_launcher"), [] {}},
    };
}

void registerPlatformPlugins(const QList<PlatformPlugin> &plugins)
{
    for (const PlatformPlugin &plugin : plugins) {
        try {
            plugin.registerPlugin();
        } catch (const std::exception &error) {
            debugLog(QStringLiteral("`%1` threw an error: %2. The app may not function as expected "
                                    "until you remove this plugin from the build.")
                         .arg(plugin.name, QString::fromUtf8(error.what())));
        }
    }
}
