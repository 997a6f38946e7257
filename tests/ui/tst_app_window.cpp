#include "host_process.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

// The real executable under the test command's display: it opens its
// window, prints each incoming link, and ends with 0 when the window closes.
class TestAppWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Its own instance lock and hand-off server: never a developer's running
    // window. Registration writes the user's files there too (on Linux).
    HostFolders m_folders;

    static QString title() { return QStringLiteral("Vesk Vovaredu"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_folders.isValid());
#ifndef Q_OS_WIN
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X server that the test command starts");
#endif
        // The virtual X server may still be coming up when the first test starts.
        QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::displayReachable(), 20000);
        QVERIFY2(QFile::exists(HostProcess::executable()), qPrintable(HostProcess::executable()));
        QVERIFY2(!TopLevelWindows::findByTitle(title()), "another instance is already showing");
    }

    // Qt's own options in the command line (the scheme's command passes a
    // link from anywhere) are not Qt's to read: the window still opens on
    // this display and the link still arrives.
    void opensPrintsTheLinkAndClosesWithZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the link") << QStringList{QStringLiteral("vovaredu://open/upload/WINDOW-TEST")};
        QTest::newRow("Qt options before the link") << QStringList{QStringLiteral("-platform"),
            QStringLiteral("no-such-platform"), QStringLiteral("-platformpluginpath"),
            m_home.filePath(QStringLiteral("plugins")), QStringLiteral("vovaredu://open/upload/WINDOW-TEST")};
    }
    void opensPrintsTheLinkAndClosesWithZero()
    {
        QFETCH(QStringList, arguments);
        HostProcess app(m_folders);
        app.start(arguments);

        std::optional<TopLevelWindows::Window> window;
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && app.isRunning()) {
            window = TopLevelWindows::findByTitle(title());
            if (window && window->viewable)
                break;
            QTest::qWait(100);
        }
        QVERIFY2(window && window->viewable, app.transcript().constData());
        QCOMPARE(window->width, 1280);
        QCOMPARE(window->height, 720);

        QVERIFY2(app.waitForOutput("test: vovaredu://open/upload/WINDOW-TEST\n", 10000), app.transcript().constData());

        QVERIFY(TopLevelWindows::requestClose(window->id));
        QCOMPARE(app.waitForExit(15000), 0);
    }

    void refusesAnInsecureAddress()
    {
        HostProcess app(m_folders, {QStringLiteral("VESK_SERVICE_API_URL=http://api.example.org")});
        app.start({});
        QCOMPARE(app.waitForExit(15000), 1);
        QVERIFY2(app.errors().contains("VESK_SERVICE_API_URL"), app.transcript().constData());
        QVERIFY(!TopLevelWindows::findByTitle(title()));
    }
};

QTEST_GUILESS_MAIN(TestAppWindow)
#include "tst_app_window.moc"
