#include "app_main.h"

#include "debug_log.h"
#include "platform/scheme_registration.h"
#include "platform_plugins.h"
#include "services/image_cache_factory.h"
#include "settings.h"
#include "widgets/global_theme.h"

#include <QQmlEngine>
#include <QQmlError>
#include <QQuickView>

void addModuleImportPath(QQmlEngine &engine)
{
    // The module's files are compiled into the resources under qrc:/Vesk.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

QCoro::Task<bool> appMain(QQuickView &view)
{
    addModuleImportPath(*view.engine());
    ImageCacheFactory::install(*view.engine());
    registerPlatformPlugins(standardPlatformPlugins());
    registerUrlScheme();
    co_await Settings::read();
    GlobalTheme::init();

    view.setSource(QUrl(QStringLiteral("qrc:/Vesk/MyApp.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            debugLog(error.toString());
        co_return false;
    }
    co_return true;
}
