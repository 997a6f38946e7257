#include "app_config.h"
#include "app_main.h"
#include "build_config.h"
#include "deep_link_receiver.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vesk Vovaredu"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vesk"));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::packageVersion));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QString configError;
    const auto config = AppConfig::load(QProcessEnvironment::systemEnvironment(), &configError);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(configError));
        return 1;
    }
    AppConfig::setCurrent(*config);

    DeepLinkReceiver::instance()->takeArguments(QGuiApplication::arguments().mid(1));

    QQmlEngine engine;
    QQuickView view(&engine, nullptr);
    view.setTitle(QStringLiteral("Vesk Vovaredu"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setFramePosition(QPoint(10, 10));
    view.resize(1280, 720);

    int exitCode = 0;
    // The window is shown only once the root is in it, so no empty frame is
    // ever on screen.
    QCoro::connect(appMain(view), &app, [&](bool ok) {
        if (!ok) {
            exitCode = 1;
            QGuiApplication::exit(1);
            return;
        }
        view.show();
    });
    // Benchmarks measure start-up to the first rendered frame.
    if (qEnvironmentVariableIsSet("VESK_EXIT_AFTER_FIRST_FRAME")) {
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &app,
            [] {
                std::puts("first-frame");
                std::fflush(stdout);
                QGuiApplication::quit();
            },
            Qt::QueuedConnection);
    }
    const int loopCode = app.exec();
    return exitCode != 0 ? exitCode : loopCode;
}
