#include "global_theme.h"
#include "memory_secure_store.h"
#include "settings.h"
#include "wiring.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

// The shared visual pieces in a real window, styled and themed as the
// application runs them. The QML test files are in widgets/.
class WidgetsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Settings::instance()->setBrightness(Settings::Brightness::Light);
        connectSettingsToTheme();
        GlobalTheme::init();
        // The application root rebuilds the theme on every settings change;
        // the tests have no root, so they do the same here.
        QObject::connect(Settings::instance(), &Settings::changed, qApp, &GlobalTheme::init);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The module's files are compiled into the resources under qrc:/Vesk.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void cleanupTestCase() { SecureStore::setInstance(nullptr); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_widgets, WidgetsSetup)

#include "tst_widgets.moc"
