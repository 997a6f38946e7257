#include "host_process.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {

const QString title = QStringLiteral("Vesk Vovaredu");
// A colour the application never paints as a whole window.
constexpr QRgb coverColour = qRgb(255, 0, 255);

std::optional<TopLevelWindows::Window> waitForViewable(HostProcess &app, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && app.isRunning()) {
        const auto window = TopLevelWindows::findByTitle(title);
        if (window && window->viewable)
            return window;
        QTest::qWait(20);
    }
    return std::nullopt;
}

// One colour from corner to corner: nothing drawn on it.
std::optional<QRgb> uniformColour(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != first)
                return std::nullopt;
        }
    }
    return first;
}

} // namespace

// The main window of the real executable under the test command's display,
// read as a window manager would see it (through X, or Win32 under Wine).
class TestShellMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<HostFolders> m_folders;

    void closeAndExpectZero(HostProcess &app, TopLevelWindows::WindowId window)
    {
        QVERIFY(TopLevelWindows::requestClose(window));
        QCOMPARE(app.waitForExit(15000), 0);
    }

private slots:
    void initTestCase()
    {
#ifndef Q_OS_WIN
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X server that the test command starts");
#endif
        QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::displayReachable(), 20000);
        QVERIFY2(QFile::exists(HostProcess::executable()), qPrintable(HostProcess::executable()));
    }

    void init()
    {
        QVERIFY2(!TopLevelWindows::findByTitle(title), "a window of an earlier case is still open");
        m_folders = std::make_unique<HostFolders>();
        QVERIFY(m_folders->isValid());
    }

    void geometryFollowsTheScale_data()
    {
        QTest::addColumn<QString>("scaleSetting");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96 dpi") << QStringLiteral("QT_SCALE_FACTOR=1") << QRect(10, 10, 1280, 720);
        QTest::newRow("144 dpi") << QStringLiteral("QT_SCALE_FACTOR=1.5") << QRect(15, 15, 1920, 1080);
        QTest::newRow("144 dpi screen") << QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.5") << QRect(15, 15, 1920, 1080);
    }

    void geometryFollowsTheScale()
    {
        QFETCH(QString, scaleSetting);
        QFETCH(QRect, expected);
        HostProcess app(*m_folders, {scaleSetting});
        app.start({});
        const auto window = waitForViewable(app, 90000);
        QVERIFY2(window, app.transcript().constData());
        QCOMPARE(QRect(window->x, window->y, window->width, window->height), expected);
        closeAndExpectZero(app, window->id);
    }

    void hiddenUntilItsFirstFrame()
    {
        // Whatever was on the screen before stays visible until the window
        // has a rendered frame to show: it never shows an empty one.
        const QRect area(0, 0, 1400, 800);
        const TopLevelWindows::WindowId cover = TopLevelWindows::createPlainWindow(area, coverColour);
        QVERIFY(cover);
        QCOMPARE(uniformColour(TopLevelWindows::grabScreen(area)), std::optional<QRgb>(coverColour));

        HostProcess app(*m_folders, {QStringLiteral("VESK_REPORT_FIRST_FRAME=1")});
        app.start({});
        const auto window = waitForViewable(app, 90000);
        QVERIFY2(window, app.transcript().constData());
        // What the application draws; a frame around it is the window system's.
        const QRect shown = window->client;
        QVERIFY(!shown.isEmpty());

        int samples = 0;
        bool framed = false;
        QDeadlineTimer deadline(30000);
        for (int after = 0; after < 3 && !deadline.hasExpired();) {
            QCoreApplication::processEvents();
            framed = framed || app.output().contains("first-frame\n");
            const QImage screen = TopLevelWindows::grabScreen(shown);
            QVERIFY(!screen.isNull());
            ++samples;
            const auto colour = uniformColour(screen);
            QVERIFY2(!colour || *colour == coverColour,
                qPrintable(QStringLiteral("an empty frame of colour %1 after %2 samples")
                               .arg(*colour, 8, 16, QLatin1Char('0'))
                               .arg(samples)));
            if (framed)
                ++after;
        }
        QVERIFY2(framed, app.transcript().constData());
        qInfo("%d samples of the screen while the window was mapped", samples);
        // Once it has rendered, the window shows its content.
        QVERIFY(!uniformColour(TopLevelWindows::grabScreen(shown)));
        TopLevelWindows::destroyWindow(cover);
        closeAndExpectZero(app, window->id);
    }

    // Made larger or smaller, the window is filled by its content to the
    // last pixel: nothing of the screen behind shows through.
    void contentCoversTheClientArea_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(1700, 950);
        QTest::newRow("smaller") << QSize(700, 420);
    }
    void contentCoversTheClientArea()
    {
        QFETCH(QSize, size);
        const QRect area(0, 0, 1920, 1080);
        const TopLevelWindows::WindowId cover = TopLevelWindows::createPlainWindow(area, coverColour);
        QVERIFY(cover);
        HostProcess app(*m_folders, {QStringLiteral("VESK_REPORT_FIRST_FRAME=1")});
        app.start({});
        const auto window = waitForViewable(app, 90000);
        QVERIFY2(window, app.transcript().constData());
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("first-frame\n"), 30000);

        TopLevelWindows::resize(window->id, size.width(), size.height());
        QTRY_VERIFY(TopLevelWindows::findByTitle(title)->width == size.width());
        // The part the application draws, inside any frame.
        const QRect shown = TopLevelWindows::findByTitle(title)->client;
        QVERIFY(!shown.isEmpty());
        // The corner farthest from the origin is the last to be reached.
        const QRect corner(shown.right() - 39, shown.bottom() - 39, 40, 40);
        QTRY_VERIFY_WITH_TIMEOUT(!TopLevelWindows::grabScreen(corner).isNull()
                && !TopLevelWindows::grabScreen(corner).allGray()
                && uniformColour(TopLevelWindows::grabScreen(corner)) != std::optional<QRgb>(coverColour),
            10000);
        const QImage whole = TopLevelWindows::grabScreen(shown);
        for (const QPoint at : {QPoint(0, 0), QPoint(whole.width() - 1, 0), QPoint(0, whole.height() - 1),
                 QPoint(whole.width() - 1, whole.height() - 1)})
            QVERIFY2(whole.pixel(at) != coverColour, qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        TopLevelWindows::destroyWindow(cover);
        closeAndExpectZero(app, window->id);
    }

    void endsWithOneWhenTheEngineCannotStart()
    {
        // A graphics interface this platform does not have: the scene graph
        // cannot be created.
#ifdef Q_OS_WIN
        const QString missing = QStringLiteral("metal"); // Apple's alone
        const QByteArray named = "Metal";
#else
        const QString missing = QStringLiteral("d3d11");
        const QByteArray named = "D3D11";
#endif
        HostProcess broken(
            *m_folders, {QStringLiteral("QT_QUICK_BACKEND="), QStringLiteral("QSG_RHI_BACKEND=") + missing});
        broken.start({});
        QCOMPARE(broken.waitForExit(60000), 1);
        QVERIFY2(broken.errors().contains(named), broken.transcript().constData());

        // It left no instance behind: the next start is the running one.
        HostProcess next(*m_folders);
        next.start({});
        const auto window = waitForViewable(next, 90000);
        QVERIFY2(window, next.transcript().constData());
        closeAndExpectZero(next, window->id);
    }

    void carriesTheApplicationIcon()
    {
#ifdef Q_OS_WIN
        // Wine answers WM_GETICON from another process with no icon (with or
        // without a time-out), and GetClassLongPtr gives nothing for another
        // process's class: no icon is readable from outside the window.
        QSKIP("under Wine no process can read another process's window icon");
#endif
        HostProcess app(*m_folders);
        app.start({});
        const auto window = waitForViewable(app, 90000);
        QVERIFY2(window, app.transcript().constData());
        // Set just after the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(!TopLevelWindows::icons(window->id).isEmpty(), 10000);
        const QList<QImage> icons = TopLevelWindows::icons(window->id);
        const QImage drawn = QImage(QStringLiteral(VESK_SOURCE_DIR "/host/icons/vesk_vovaredu_32.png"))
                                 .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!drawn.isNull());
        const auto same = std::find_if(icons.begin(), icons.end(), [&drawn](const QImage &icon) {
            return icon.size() == drawn.size()
                && icon.pixel(drawn.width() / 2, drawn.height() / 2)
                == drawn.pixel(drawn.width() / 2, drawn.height() / 2)
                && icon.pixel(1, drawn.height() / 2) == drawn.pixel(1, drawn.height() / 2);
        });
        QVERIFY2(same != icons.end(),
            qPrintable(QStringLiteral("%1 icon images, none is the drawn 32 by 32").arg(icons.size())));
        closeAndExpectZero(app, window->id);
    }
};

QTEST_GUILESS_MAIN(TestShellMainWindow)
#include "tst_shell_main_window.moc"
