#include "app_main.h"

#include "app_config.h"
#include "app_info.h"
#include "build_config.h"
#include "debug_log.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>

int runApplication(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vesk Vovaredu"));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::packageVersion));
    QQuickView view;
    view.setTitle(QStringLiteral("Vesk Vovaredu"));
    view.resize(1280, 720);
    view.show();
    return app.exec();
}
