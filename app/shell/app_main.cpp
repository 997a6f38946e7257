#include "app_main.h"

#include "debug_log.h"
#include "global_theme.h"
#include "image_cache_factory.h"
#include "platform_plugins.h"
#include "settings.h"
#include "startup_timeline.h"
#include "wiring.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickView>

void addModuleImportPath(QQmlEngine &engine)
{
    // The module's files are compiled into the resources under qrc:/Vesk.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

namespace {

// Qt Quick resolves the QML side of an item's accessible object once per
// process and keeps the answer. A screen reader that asks before QtQuick's
// types are registered (while the settings are read, say) leaves every item
// without the names and roles set in QML for the rest of the session; so the
// module is loaded before the event loop first runs.
void registerQuickTypes(QQmlEngine &engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem {}", QUrl());
}

} // namespace

void useSupportedLocale()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QCoro::Task<bool> appMain(QQuickView &view)
{
    useSupportedLocale();
    addModuleImportPath(*view.engine());
    ImageCacheFactory::install(*view.engine());
    registerPlatformPlugins(standardPlatformPlugins());
    // The settings come over D-Bus; QtQuick loads and the typeface is read
    // while they are on their way.
    auto settingsRead = Settings::read();
    connectCreatorToUnity();
    connectSettingsToTheme();
    registerQuickTypes(*view.engine());
    StartupTimeline::mark("quick-types");
    GlobalTheme::instance();
    StartupTimeline::mark("typeface");

    // The root is built on the default theme while the settings are still
    // on their way; the window shows only after both, so its first frame
    // already has the chosen brightness.
    view.setSource(QUrl(QStringLiteral("qrc:/Vesk/shell/MyApp.qml")));
    StartupTimeline::mark("root-built");
    co_await settingsRead;
    StartupTimeline::mark("settings-read");
    GlobalTheme::init();
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            debugLog(error.toString());
        co_return false;
    }
    co_return true;
}
