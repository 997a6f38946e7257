#include "app_config.h"
#include "global_theme.h"
#include "image_cache_factory.h"
#include "sandboxed_app_test.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

// Renders the discovery and home pages with the seeded data. With
// VESK_SCREENSHOT_DIR set, the window is saved there for a person to look at.
class TestDiscoveryScreenshot : public SandboxedAppTest {
    Q_OBJECT

    void save(const QImage &shot, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
        // An unset variable reads as an empty string too, so without it no image is written and
        // the checks still run.
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + QLatin1Char('/') + name));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(ImageCacheFactory::cacheDirectory()).removeRecursively();
        startSandbox();
    }

    void init() { startApp(); }

    void cleanup() { m_app.reset(); }

    void discoveryPage()
    {
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("navigationRail")), QStringLiteral("Discovery")));
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = m_app->find(QStringLiteral("discoveryScreen"))));

        const QStringList names{QStringLiteral("Aurora Fox"), QStringLiteral("Nebula Dragon"),
            QStringLiteral("Moss Golem"), QStringLiteral("Tide Serpent")};
        QList<QQuickItem *> cards;
        for (const QString &name : names) {
            QQuickItem *card = nullptr;
            QTRY_VERIFY((card = AppFixture::findByAccessibleName(page, name)));
            auto *image = card->findChild<QQuickItem *>(QStringLiteral("avatarImage"));
            QVERIFY(image);
            // Downloading and decoding may outlast the default five seconds of a QTRY check, hence
            // the longer limit for each picture.
            QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Ready */, 15000);
            cards << card;
        }
        // Let the refresh indicator fold away.
        QTRY_VERIFY(!m_app->find(QStringLiteral("discoveryRefresh"))->property("refreshing").toBool());
        QTest::qWait(500);

        const QImage shot = m_app->view().grabWindow();
        QVERIFY(!shot.isNull());
        save(shot, QStringLiteral("discovery.png"));

        // Every card shows its thumbnail rather than the bare page.
        const qreal ratio = shot.devicePixelRatio();
        const QColor surface = GlobalTheme::instance()->surface();
        for (QQuickItem *card : cards) {
            // Scene positions are in logical pixels and the grabbed image is in device pixels. A
            // card 200 by 240 at (100, 50) with ratio 2 is sampled at (200, 130) * 2 = (400, 260).
            const QPointF at = card->mapToScene(QPointF(card->width() / 2, card->height() / 3)) * ratio;
            const QColor seen = shot.pixelColor(at.toPoint());
            QVERIFY2(seen != surface, qPrintable(card->property("name").toString()));
        }

        // The page's options unfolded.
        click(AppFixture::findByAccessibleName(page, QStringLiteral("Show options")));
        QTest::qWait(400);
        QVERIFY(AppFixture::findByAccessibleName(page, QStringLiteral("Toggle shuffle")));
        save(m_app->view().grabWindow(), QStringLiteral("discovery-options.png"));
    }

    void homePage()
    {
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = m_app->find(QStringLiteral("homeScreen"))));
        // The version check must have ended first, since its answer can change what the page
        // shows.
        QTRY_VERIFY(page->findChild<QObject *>(QStringLiteral("homeState"))->property("versionChecked").toBool());
        QTest::qWait(300);
        const QImage shot = m_app->view().grabWindow();
        QVERIFY(!shot.isNull());
        save(shot, QStringLiteral("home.png"));
        QVERIFY(AppFixture::findByAccessibleName(page, QStringLiteral("Support me on Ko-fi")));
    }
};

QTEST_MAIN(TestDiscoveryScreenshot)
#include "tst_discovery_screenshot.moc"
