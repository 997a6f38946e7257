#pragma once

#include <QCoro/QCoroTask>

class QQmlEngine;
class QQuickView;

// Lets an engine find the application's QML module in the resources.
void addModuleImportPath(QQmlEngine &engine);

// English (United States), the one locale the application supports, for
// every number and date whatever the system is set to.
void useSupportedLocale();

// The application's entry, run once the host has its window and engine:
// registers the platform services and the URL scheme, reads the settings and
// puts the application root into the window. Gives false when the root
// cannot be built.
QCoro::Task<bool> appMain(QQuickView &view);
