#include "await_result.h"
#include "color_scheme.h"
#include "global_theme.h"
#include "host_process.h"
#include "secure_store.h"
#include "settings.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A colour the application never paints as a whole window.
constexpr QRgb coverColour = qRgb(255, 0, 255);

// The colour most of the image has: a page's background.
QRgb dominantColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 4) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 4)
            ++counts[line[x] | 0xff000000u];
    }
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return most;
}

QCoro::Task<bool> storeBrightness(QString value)
{
    if (value.isEmpty())
        co_await SecureStore::instance().remove(Settings::brightnessKey);
    else
        co_await SecureStore::instance().write(Settings::brightnessKey, value);
    co_return true;
}

} // namespace

// The real executable under the test command's display: it opens its
// window, prints each incoming link, and ends with 0 when the window closes.
class TestShellExecutable : public QObject {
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

    // The stored brightness is on screen from the first frame: a dark
    // window never shows a light or half-faded page while it starts. The
    // screen is read from the moment the window is mapped (over a cover of
    // a colour the application never paints, which stays until its first
    // frame) until well after the theme's fade would have ended.
    void firstFramesHaveTheStoredBrightness_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QStringLiteral("0") << true;
        QTest::newRow("light") << QStringLiteral("1") << false;
    }
    void firstFramesHaveTheStoredBrightness()
    {
        QFETCH(QString, stored);
        QFETCH(bool, dark);
        QVERIFY(awaitResult(storeBrightness(stored)));
        const auto forget = qScopeGuard([] { awaitResult(storeBrightness({})); });
        const QRgb surface = ColorScheme::tonalSpot(GlobalTheme::seed, dark).surface.rgb();

        const QRect area(0, 0, 1400, 800);
        const TopLevelWindows::WindowId cover = TopLevelWindows::createPlainWindow(area, coverColour);
        QVERIFY(cover);
        const auto uncover = qScopeGuard([cover] { TopLevelWindows::destroyWindow(cover); });

        HostProcess app(m_folders, {QStringLiteral("VESK_REPORT_FIRST_FRAME=1")});
        app.start({});
        std::optional<TopLevelWindows::Window> window;
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && app.isRunning()) {
            window = TopLevelWindows::findByTitle(title());
            if (window && window->viewable)
                break;
            QTest::qWait(5);
        }
        QVERIFY2(window && window->viewable, app.transcript().constData());

        // Frames until the first has been reported and the longest fade
        // the theme has is over several times.
        int drawn = 0;
        std::optional<QDeadlineTimer> afterFirst;
        while (!afterFirst || !afterFirst->hasExpired()) {
            QVERIFY2(!deadline.hasExpired() && app.isRunning(), app.transcript().constData());
            const QImage screen = TopLevelWindows::grabScreen(window->client);
            QVERIFY(!screen.isNull());
            const QRgb seen = dominantColour(screen);
            if (seen == coverColour) {
                QCoreApplication::processEvents();
                continue;
            }
            ++drawn;
            QVERIFY2(seen == (surface | 0xff000000u),
                qPrintable(QStringLiteral("frame sample %1 shows a page of %2, not %3")
                               .arg(drawn)
                               .arg(QColor(seen).name(), QColor(surface).name())));
            if (!afterFirst && app.output().contains("first-frame\n"))
                afterFirst = QDeadlineTimer(1000);
            QCoreApplication::processEvents();
        }
        qInfo("%d samples of the drawn window", drawn);
        QVERIFY(drawn > 0);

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

QTEST_GUILESS_MAIN(TestShellExecutable)
#include "tst_shell_executable.moc"
