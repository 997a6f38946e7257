#include "x11_windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real executable under the test command's X server: it opens its
// window, prints each incoming link, and ends with 0 when the window closes.
class TestAppWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Registration writes the user's XDG files; keep them in the sandbox.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        // Its own instance lock and hand-off server: never a developer's running window.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    static QString executable() { return QStringLiteral(VESK_HOST_EXECUTABLE); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(
            m_home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X server that the test command starts");
        // The virtual X server may still be coming up when the first test starts.
        QTRY_VERIFY_WITH_TIMEOUT(X11Windows::displayReachable(), 20000);
        QVERIFY2(QFile::exists(executable()), qPrintable(executable()));
        QVERIFY2(!X11Windows::findByTitle(QStringLiteral("Vesk Vovaredu")), "another instance is already showing");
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
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProgram(executable());
        app.setArguments(arguments);
        app.start();
        QVERIFY(app.waitForStarted());

        std::optional<X11Windows::Window> window;
        QByteArray output;
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && app.state() == QProcess::Running) {
            window = X11Windows::findByTitle(QStringLiteral("Vesk Vovaredu"));
            if (window && window->viewable)
                break;
            QTest::qWait(100);
        }
        output += app.readAllStandardOutput();
        QVERIFY2(window && window->viewable, (output + app.readAllStandardError()).constData());
        QCOMPARE(window->width, 1280);
        QCOMPARE(window->height, 720);

        QTRY_VERIFY_WITH_TIMEOUT(
            (output += app.readAllStandardOutput()).contains("test: vovaredu://open/upload/WINDOW-TEST\n"), 10000);

        QVERIFY(X11Windows::requestClose(window->id));
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    void refusesAnInsecureAddress()
    {
        QProcess app;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("VESK_SERVICE_API_URL"), QStringLiteral("http://api.example.org"));
        app.setProcessEnvironment(env);
        app.start(executable(), {});
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitCode(), 1);
        QVERIFY(app.readAllStandardError().contains("VESK_SERVICE_API_URL"));
        QVERIFY(!X11Windows::findByTitle(QStringLiteral("Vesk Vovaredu")));
    }
};

QTEST_GUILESS_MAIN(TestAppWindow)
#include "tst_app_window.moc"
