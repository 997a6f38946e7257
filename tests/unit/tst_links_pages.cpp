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
        QTest::addColumn<QString>("file");
        for (const auto &[name, file] : Pages::all())
            QTest::newRow(qPrintable(name)) << name << file;
    }

    void everyPageCompiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const QUrl url = Pages::url(name);
        QCOMPARE(url, QUrl(QStringLiteral("qrc:/Vesk/") + file));
        QVERIFY2(QFile::exists(QStringLiteral(":/Vesk/") + file), qPrintable(file));

        QQmlEngine engine;
        addModuleImportPath(engine);
        QQmlComponent component(&engine, url, QQmlComponent::PreferSynchronous);
        QTRY_VERIFY(!component.isLoading());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    void everyDestinationHasItsPage()
    {
        for (const Destination &destination : Destinations::all())
            QVERIFY2(!Pages::url(destination.key).isEmpty(), qPrintable(destination.key));
    }

    void anUnknownNameLeadsNowhere()
    {
        QVERIFY(Pages::url(QStringLiteral("NoSuchPage")).isEmpty());
        // Names are exact: a file's name is not a page's.
        QVERIFY(Pages::url(QStringLiteral("settings/SettingsScreen.qml")).isEmpty());
    }
};

QTEST_MAIN(TestLinksPages)
#include "tst_links_pages.moc"
