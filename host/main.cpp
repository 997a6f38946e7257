#include "app_main.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

int main(int argc, char *argv[])
{
    return runApplication(argc, argv);
}
