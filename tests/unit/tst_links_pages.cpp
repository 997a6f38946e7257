// The table of pages by name: every name leads to a page of the module that
// compiles, and every destination of the rail has its page there.

#include "app_main.h"
#include "destinations.h"
#include "pages.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

class TestLinksPages : public QObject {
    Q_OBJECT

private slots:
    void everyPageCompiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        for (const auto &[name, type] : Pages::all())
            QTest::newRow(qPrintable(name)) << name << type;
    }

    // Each name opens the file of its own type, and that file compiles.
    void everyPageCompiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        const QUrl url = Pages::url(name);
        QVERIFY2(!url.isEmpty(), qPrintable(type));
        QVERIFY2(url.path().endsWith(u'/' + type + QStringLiteral(".qml")), qPrintable(url.toString()));
        QVERIFY2(QFile::exists(u':' + url.path()), qPrintable(url.toString()));

        QQmlEngine engine;
        addModuleImportPath(engine);
        QQmlComponent component(&engine, url, QQmlComponent::PreferSynchronous);
        QTRY_VERIFY(!component.isLoading());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    // The module's type list gives each QML type its file, in whatever
    // folder; types registered from C++ have none.
    void moduleTypeListGivesFiles()
    {
        const QHash<QString, QString> &files = Pages::moduleFiles();
        QCOMPARE(files.value(QStringLiteral("SettingsScreen")), QStringLiteral("settings/SettingsScreen.qml"));
        QCOMPARE(files.value(QStringLiteral("MyApp")), QStringLiteral("shell/MyApp.qml"));
        // Types the C++ side registers have no file.
        QVERIFY(!files.contains(QStringLiteral("Pages")));
    }

    void everyDestinationHasItsPage()
    {
        for (const Destination &destination : Destinations::all())
            QVERIFY2(!Pages::url(destination.key).isEmpty(), qPrintable(destination.key));
    }

    void anUnknownNameLeadsNowhere()
    {
        QVERIFY(Pages::url(QStringLiteral("NoSuchPage")).isEmpty());
        // Names are exact: neither a type's nor a file's name is a page's.
        QVERIFY(Pages::url(QStringLiteral("SettingsScreen")).isEmpty());
        QVERIFY(Pages::url(QStringLiteral("settings/SettingsScreen.qml")).isEmpty());
    }
};

QTEST_MAIN(TestLinksPages)
#include "tst_links_pages.moc"
