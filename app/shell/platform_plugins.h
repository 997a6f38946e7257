#pragma once

#include <QList>
#include <QString>

#include <functional>

// The platform services the application needs, each set up on its own at
// start. A failing one is reported and the rest still start.
struct PlatformPlugin {
    QString name;
    std::function<void()> registerPlugin;
};

QList<PlatformPlugin> standardPlatformPlugins();
void registerPlatformPlugins(const QList<PlatformPlugin> &plugins);
