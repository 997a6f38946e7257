#include "image_cache_factory.h"
#include "sandboxed_app_test.h"
#include "settings.h"
#include "vrc_user.h"

#include <QDir>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <array>
#include <cmath>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

// Whether `seen` is a colour that `behind` has within one pixel of (x, y),
// give or take one step: the renderer and the corners draw the same soft
// shadow edges, each rounding them to pixels its own way.
bool nearBy(QRgb seen, const QImage &behind, int x, int y)
{
    const auto channels = [](QRgb c) { return std::array<int, 3>{qRed(c), qGreen(c), qBlue(c)}; };
    std::array<int, 3> low{255, 255, 255};
    std::array<int, 3> high{0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!behind.rect().contains(x + dx, y + dy))
                continue;
            const auto c = channels(behind.pixel(x + dx, y + dy));
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], c[i]);
                high[i] = std::max(high[i], c[i]);
            }
        }
    }
    const auto c = channels(seen);
    for (int i = 0; i < 3; ++i)
        if (c[i] < low[i] - 1 || c[i] > high[i] + 1)
            return false;
    return true;
}

// The rounded corners' pixels, in window pixels: for each corner square of
// `item`, the centre of its arc and the square itself.
struct Corner {
    QPointF centre;
    QRect square;
};

QList<Corner> cornersOf(QQuickItem *item, qreal radius, qreal ratio)
{
    const QRectF shape = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal r = radius;
    const QList<QPointF> centres{shape.topLeft() + QPointF(r, r), shape.topRight() + QPointF(-r, r),
        shape.bottomLeft() + QPointF(r, -r), shape.bottomRight() + QPointF(-r, -r)};
    const QList<QPointF> cornerPoints{shape.topLeft(), shape.topRight(), shape.bottomLeft(), shape.bottomRight()};
    QList<Corner> out;
    for (int i = 0; i < 4; ++i) {
        const QRectF square = QRectF(centres[i], cornerPoints[i]).normalized();
        out << Corner{centres[i] * ratio,
            QRect(QPoint(int(std::floor(square.left() * ratio)), int(std::floor(square.top() * ratio))),
                QPoint(int(std::ceil(square.right() * ratio)) - 1, int(std::ceil(square.bottom() * ratio)) - 1))};
    }
    return out;
}

} // namespace

// The pages on Qt Quick's software renderer, the one the application takes
// where OpenGL is a software rasterizer (Mesa's llvmpipe under Xvfb, virtual
// machines, remote desktops). It cannot mask, so thumbnails are clipped
// square and their rounded corners are painted over: outside each arc the
// window must show what lies behind the thumbnail (the page and the card's
// shadow), in both brightnesses.
class TestShellSoftwareRenderer : public SandboxedAppTest {
    Q_OBJECT

    void save(const QImage &shot, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + QLatin1Char('/') + name));
    }

    void start(bool dark)
    {
        m_app = std::make_unique<AppFixture>();
        m_app->store().values.insert(Settings::brightnessKey, dark ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY(m_app->start());
        QCOMPARE(m_app->view().rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }

    void openDestination(const QString &name)
    {
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = m_app->find(QStringLiteral("navigationRail")))
            && (destination = AppFixture::findByAccessibleName(destination, name)));
        m_app->click(destination);
    }

    // Every item below `from` with this object name.
    static void collect(QQuickItem *from, const QString &name, QList<QQuickItem *> &out)
    {
        for (QQuickItem *child : from->childItems()) {
            if (child->objectName() == name && AppFixture::shown(child))
                out << child;
            collect(child, name, out);
        }
    }

    QList<QQuickItem *> all(const QString &name) const
    {
        QList<QQuickItem *> out;
        collect(m_app->view().contentItem(), name, out);
        return out;
    }

    // Each card of these contents, alone on its page.
    void checkCards(const QList<QQuickItem *> &contents)
    {
        QList<QQuickItem *> cards;
        for (QQuickItem *content : contents)
            cards << content->parentItem();
        for (QQuickItem *card : cards) {
            QList<QQuickItem *> others = cards;
            others.removeOne(card);
            checkCorners(card, card->property("radius").toReal(),
                card->findChild<QQuickItem *>(QStringLiteral("cardCorners")),
                card->findChild<QQuickItem *>(QStringLiteral("cardContent")), others,
                card->property("name").toString());
            if (QTest::currentTestFailed())
                return;
        }
    }

    static bool thumbnailsLoaded(const QList<QQuickItem *> &holders)
    {
        for (QQuickItem *holder : holders) {
            auto *image = holder->findChild<QQuickItem *>(QStringLiteral("thumbnail"));
            if (!image || image->property("status").toInt() != 1 /* Ready */)
                return false;
        }
        return !holders.isEmpty();
    }

    // `shape` is rounded by `radius`; `corners` paints its corners over
    // `content`. Outside each arc the window shows what it shows with the
    // content and the corners hidden (the page and the shape's own shadow);
    // inside, what it shows with only the corners hidden. The `others` (the
    // neighbouring cards, whose shadows reach this one) are hidden meanwhile.
    void checkCorners(QQuickItem *shape, qreal radius, QQuickItem *corners, QQuickItem *content,
        const QList<QQuickItem *> &others, const QString &what)
    {
        QVERIFY2(shape && corners && content, qPrintable(what));
        QVERIFY2(AppFixture::shown(corners), qPrintable(what + QStringLiteral(": corners not painted")));
        QVERIFY(radius > 0);
        for (QQuickItem *other : others)
            other->setVisible(false);
        const auto showOthers = qScopeGuard([&others] {
            for (QQuickItem *other : others)
                other->setVisible(true);
        });
        QQuickWindow &window = m_app->view();
        const QImage shot = window.grabWindow();
        corners->setVisible(false);
        const QImage uncovered = window.grabWindow();
        content->setVisible(false);
        const QImage behind = window.grabWindow();
        content->setVisible(true);
        corners->setVisible(true);
        QVERIFY(!shot.isNull() && !uncovered.isNull() && !behind.isNull());

        const qreal ratio = shot.devicePixelRatio();
        int outside = 0;
        int inside = 0;
        for (const Corner &corner : cornersOf(shape, radius, ratio)) {
            for (int y = corner.square.top(); y <= corner.square.bottom(); ++y) {
                for (int x = corner.square.left(); x <= corner.square.right(); ++x) {
                    if (!shot.rect().contains(x, y))
                        continue;
                    // Measured from the pixel's centre; a pixel on the arc is
                    // blended and left out.
                    const qreal fromCentre = std::hypot(x + 0.5 - corner.centre.x(), y + 0.5 - corner.centre.y());
                    const QRgb seen = shot.pixel(x, y);
                    if (fromCentre >= radius * ratio + 1.5) {
                        ++outside;
                        const QRgb wanted = behind.pixel(x, y);
                        QVERIFY2(nearBy(seen, behind, x, y),
                            qPrintable(QStringLiteral("%1: at (%2, %3) outside the corner %4, behind it %5")
                                           .arg(what)
                                           .arg(x)
                                           .arg(y)
                                           .arg(QColor(seen).name(), QColor(wanted).name())));
                    } else if (fromCentre <= radius * ratio - 1.5) {
                        ++inside;
                        const QRgb wanted = uncovered.pixel(x, y);
                        QVERIFY2(seen == wanted,
                            qPrintable(QStringLiteral("%1: at (%2, %3) inside the corner %4, the content %5")
                                           .arg(what)
                                           .arg(x)
                                           .arg(y)
                                           .arg(QColor(seen).name(), QColor(wanted).name())));
                    }
                }
            }
        }
        QVERIFY(outside > 0 && inside > 0);
    }

private slots:
    void initTestCase()
    {
        // Before the first window: the renderer is chosen once per process.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QStandardPaths::setTestModeEnabled(true);
        QDir(ImageCacheFactory::cacheDirectory()).removeRecursively();
        startSandbox();
    }

    void init() { QVERIFY(m_sandbox.reset()); }

    void cleanup()
    {
        m_app.reset();
        VrcUser::instance()->resetForTest();
    }

    void discoveryCardCorners_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void discoveryCardCorners()
    {
        QFETCH(bool, dark);
        start(dark);
        if (QTest::currentTestFailed())
            return;
        openDestination(QStringLiteral("Discovery"));
        QTRY_VERIFY(m_app->find(QStringLiteral("discoveryScreen")));
        QList<QQuickItem *> cards;
        QTRY_VERIFY_WITH_TIMEOUT(
            (cards = all(QStringLiteral("cardContent"))).size() == 4 && thumbnailsLoaded(cards), 15000);
        QTRY_VERIFY(!m_app->find(QStringLiteral("discoveryRefresh"))->property("refreshing").toBool());
        // Until the indicator has folded away.
        QTest::qWait(400);
        save(m_app->view().grabWindow(), QStringLiteral("discovery-%1.png").arg(dark ? "dark" : "light"));
        checkCards(cards);
    }

    // The redeemed codes' cards on the upload page and the thumbnail of the
    // upload run's page.
    void codeCardAndUploadThumbnailCorners_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void codeCardAndUploadThumbnailCorners()
    {
        QFETCH(bool, dark);
        start(dark);
        if (QTest::currentTestFailed())
            return;
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        openDestination(QStringLiteral("Upload"));
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("uploadScreen"))));
        QList<QQuickItem *> cards;
        QTRY_VERIFY_WITH_TIMEOUT(
            (cards = all(QStringLiteral("cardContent"))).size() >= 3 && thumbnailsLoaded(cards), 15000);
        QTRY_VERIFY(!m_app->find(QStringLiteral("uploadRefresh"))->property("refreshing").toBool());
        QTest::qWait(400);
        save(m_app->view().grabWindow(), QStringLiteral("upload-%1.png").arg(dark ? "dark" : "light"));
        checkCards(cards);
        if (QTest::currentTestFailed())
            return;

        // The run fails at once (the service refuses this code's details),
        // and its page stays with the thumbnail.
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/code/upload/"}, {"match", "prefix"},
            {"status", 500}, {"body", "{}"}, {"content_type", "application/json"}}));
        QVariant page;
        QVERIFY(QMetaObject::invokeMethod(m_app->root(), "openUploadPage", Q_RETURN_ARG(QVariant, page),
            Q_ARG(QVariant, QStringLiteral("Aurora Fox")), Q_ARG(QVariant, demo::kPcListing),
            Q_ARG(QVariant, QString::fromUtf8(demo::kPcRedeemedCode.data(), qsizetype(demo::kPcRedeemedCode.size())))));
        auto *uploading = qobject_cast<QQuickItem *>(page.value<QObject *>());
        QVERIFY(uploading);
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
        auto *clip = uploading->findChild<QQuickItem *>(QStringLiteral("thumbnailClip"));
        QVERIFY(clip);
        QTRY_VERIFY_WITH_TIMEOUT(thumbnailsLoaded({clip}), 15000);
        QTest::qWait(400);
        save(m_app->view().grabWindow(), QStringLiteral("uploading-%1.png").arg(dark ? "dark" : "light"));
        // The card holds the clip alone, without padding.
        QQuickItem *card = clip->parentItem() ? clip->parentItem()->parentItem() : nullptr;
        QVERIFY(card && card->mapToScene(QPointF(0, 0)) == clip->mapToScene(QPointF(0, 0)));
        checkCorners(card, card->property("radius").toReal(),
            clip->findChild<QQuickItem *>(QStringLiteral("thumbnailCorners")),
            clip->findChild<QQuickItem *>(QStringLiteral("thumbnail"))->parentItem(), {}, QStringLiteral("upload run"));
    }
};

QTEST_MAIN(TestShellSoftwareRenderer)
#include "tst_shell_software_renderer.moc"
