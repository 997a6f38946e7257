#include "avatars_screen_state.h"
#include "global_theme.h"
#include "sandboxed_app_test.h"
#include "settings.h"
#include "user.h"
#include "vrc_user.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

struct Named {
    QQuickItem *item;
    QQuickItem *scroller; // the nearest list or page it scrolls with, if any
    QString name;
    QRectF shape; // where it is laid out, in the window
    QRectF visible; // the part no clipping ancestor hides
};

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QQuickItem *scrollerOf(QQuickItem *item)
{
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem())
        if (at->inherits("QQuickFlickable"))
            return at;
    return nullptr;
}

// Every shown item below `from` that a screen reader would name.
void collectNamed(QQuickItem *from, QRectF clip, QList<Named> &out)
{
    if (from->clip())
        clip = clip.intersected(sceneRect(from));
    for (QQuickItem *item : from->childItems()) {
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        if (!name.isEmpty() && item->width() > 0 && item->height() > 0)
            out << Named{item, scrollerOf(item), name, sceneRect(item), sceneRect(item).intersected(clip)};
        collectNamed(item, clip, out);
    }
}

int colourDistance(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The points down a column of `area`, `inset` from its left or (when
// negative) right side, in the window's pixels.
QList<QPoint> column(const QImage &shot, QRectF area, qreal inset)
{
    const qreal ratio = shot.devicePixelRatio();
    const qreal x = inset >= 0 ? area.left() + inset : area.right() + inset;
    QList<QPoint> points;
    for (qreal y = area.top() + 4; y < area.bottom() - 4; y += 4)
        points << (QPointF(x, y) * ratio).toPoint();
    return points;
}

// Of those points, the share where the two pictures differ.
double changedShare(const QImage &before, const QImage &after, QRectF area, qreal inset)
{
    const QList<QPoint> points = column(after, area, inset);
    const auto changed
        = std::count_if(points.begin(), points.end(), [&](QPoint at) { return before.pixel(at) != after.pixel(at); });
    return points.isEmpty() ? 0 : double(changed) / double(points.size());
}

} // namespace

// The creator's pages in the real window at the default size and at a
// narrow one, in both brightnesses: no named control runs past the window's
// sides, and no two of them cover each other where they can be seen. With
// VESK_SCREENSHOT_DIR set, each page is saved there for a person to look at.
class TestCreatorLayout : public SandboxedAppTest {
    Q_OBJECT

    QQuickItem *topPage() const { return m_app->topPage(); }
    QQuickItem *onPage(const QString &name) const { return AppFixture::findByAccessibleName(topPage(), name); }
    QQuickItem *rail() const { return m_app->find(QStringLiteral("navigationRail")); }

    void settle()
    {
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
        // Cross-fades and the refresh indicator folding away.
        QTest::qWait(600);
    }

    void startAt(QSize size, bool dark)
    {
        m_app = std::make_unique<AppFixture>();
        m_app->store().values.insert(Settings::brightnessKey, dark ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY(m_app->start());
        QCOMPARE(GlobalTheme::instance()->property("dark").toBool(), dark);
        m_app->view().resize(size);
        QTRY_COMPARE(m_app->view().size(), size);
    }

    void openCreatorLogin()
    {
        m_app->click(AppFixture::findByAccessibleName(rail(), QStringLiteral("Profile")));
        QTRY_VERIFY(m_app->find(QStringLiteral("profileScreen")));
        m_app->click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("Creator Login")));
        QTRY_COMPARE(topPage()->objectName(), QStringLiteral("creatorLoginPage"));
        settle();
    }

    QQuickItem *avatarsPage() const { return m_app->find(QStringLiteral("avatarsScreen")); }

    // From the rail, once the creator is signed in; waits for the listings.
    void openAvatarsPage()
    {
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = AppFixture::findByAccessibleName(rail(), QStringLiteral("Avatars"))));
        m_app->click(destination);
        QTRY_VERIFY(AppFixture::shown(avatarsPage()));
        auto *state = avatarsPage()->findChild<AvatarsScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(state->model()->count() > 0 && !state->model()->loading());
        QTRY_VERIFY(AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("Edit")));
        settle();
    }

    void save(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        const QSize size = m_app->view().size();
        const QString file = QStringLiteral("%1/%2-%3x%4-%5.png")
                                 .arg(dir, name)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(GlobalTheme::instance()->property("dark").toBool() ? u"dark" : u"light");
        QVERIFY(m_app->view().grabWindow().save(file));
    }

    // What the window shows now, checked as the class comment says.
    void checkLayout(const QString &what)
    {
        const QRectF window(QPointF(0, 0), QSizeF(m_app->view().size()));
        QList<Named> named;
        collectNamed(m_app->view().contentItem(), window, named);
        QVERIFY2(named.size() > 3, qPrintable(what));

        QStringList faults;
        for (const Named &one : named) {
            // Lists scroll up and down, never sideways.
            if (one.shape.left() < -0.5 || one.shape.right() > window.right() + 0.5)
                faults << QStringLiteral("\"%1\" runs past the side: x %2 to %3 in a window %4 wide")
                              .arg(one.name)
                              .arg(one.shape.left())
                              .arg(one.shape.right())
                              .arg(window.width());
        }
        for (qsizetype a = 0; a < named.size(); ++a) {
            for (qsizetype b = a + 1; b < named.size(); ++b) {
                const Named &one = named[a];
                const Named &other = named[b];
                if (one.item->isAncestorOf(other.item) || other.item->isAncestorOf(one.item))
                    continue;
                // Content scrolls under what stays put (a floating button, a
                // header); the list leaves room to scroll its end clear.
                if (one.scroller != other.scroller)
                    continue;
                // One wholly inside the other is placed there on purpose (a
                // field's trailing button, a card's action); a cut-off or
                // crowded control covers only part of its neighbour.
                if (one.visible.contains(other.visible) || other.visible.contains(one.visible))
                    continue;
                const QRectF both = one.visible.intersected(other.visible);
                // Anti-aliased edges touch; controls do not share a row of
                // pixels' worth of area.
                if (both.width() > 1.5 && both.height() > 1.5)
                    faults << QStringLiteral("\"%1\" and \"%2\" overlap over %3x%4")
                                  .arg(one.name, other.name)
                                  .arg(both.width())
                                  .arg(both.height());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(what + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
        VrcUser::instance()->resetForTest();
    }

    void cleanup()
    {
        m_app.reset();
        User::instance()->resetForTest();
    }

    // Qt's Material style draws the drop-down's list and the switch's handle
    // through shader effects, which the software renderer cannot draw. Under
    // that renderer (the tests' own) each must still cover what is behind it.
    void drawnOnTheSoftwareRenderer()
    {
        startAt(QSize(1280, 720), false);
        QCOMPARE(m_app->view().rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        signInDemoCreator();
        openAvatarsPage();
        QQuickItem *avatars = avatarsPage();

        // The drop-down's list hides the cards and header under it.
        QQuickItem *choice = m_app->find(QStringLiteral("buildTargetChoice"));
        QVERIFY(choice);
        const QImage closed = m_app->view().grabWindow();
        m_app->click(choice);
        auto *list = qvariant_cast<QObject *>(choice->property("popup"));
        QVERIFY(list);
        QTRY_VERIFY(list->property("opened").toBool());
        QTest::qWait(300);
        auto *listBackground = qvariant_cast<QQuickItem *>(list->property("background"));
        QVERIFY(listBackground);
        const QRectF listArea = sceneRect(listBackground);
        QVERIFY(changedShare(closed, m_app->view().grabWindow(), listArea, -6) > 0.9);
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        QTRY_VERIFY(!list->property("visible").toBool());

        m_app->click(AppFixture::findByAccessibleName(avatars, QStringLiteral("Edit")));
        QTRY_COMPARE(topPage()->objectName(), QStringLiteral("avatarEditScreen"));
        settle();

        // The switch's handle stands out from its track.
        QMetaObject::invokeMethod(onPage(QStringLiteral("Gumroad")), "clicked");
        QQuickItem *toggle = nullptr;
        QTRY_VERIFY((toggle = onPage(QStringLiteral("Trigger on every product variant?"))));
        settle();
        QQuickItem *scroller = m_app->find(QStringLiteral("avatarEditScroller"));
        QVERIFY(scroller);
        auto *content = qvariant_cast<QQuickItem *>(scroller->property("contentItem"));
        scroller->setProperty("contentY", toggle->mapToItem(content, QPointF(0, 0)).y() - scroller->height() / 2);
        QTest::qWait(200);
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(m_app->view().size())).contains(sceneRect(toggle)));
        const bool on = toggle->property("checked").toBool();
        auto *indicator = qvariant_cast<QQuickItem *>(toggle->property("indicator"));
        QVERIFY(indicator);
        const QImage shot = m_app->view().grabWindow();
        const qreal ratio = shot.devicePixelRatio();
        const qreal middle = indicator->height() / 2;
        const qreal start = 10;
        const qreal end = indicator->width() - 4;
        // The handle sits at the start when off and at the end when on; the
        // bare track shows at the other end.
        const QColor handle
            = shot.pixelColor((indicator->mapToScene(QPointF(on ? end - 6 : start, middle)) * ratio).toPoint());
        const QColor track = shot.pixelColor((indicator->mapToScene(QPointF(on ? 4 : end, middle)) * ratio).toPoint());
        QVERIFY2(colourDistance(handle, track) > 30,
            qPrintable(QStringLiteral("handle %1, track %2").arg(handle.name(), track.name())));
    }

    void creatorPages_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("1280x720 light") << QSize(1280, 720) << false;
        QTest::newRow("1280x720 dark") << QSize(1280, 720) << true;
        QTest::newRow("800x600 light") << QSize(800, 600) << false;
        QTest::newRow("800x600 dark") << QSize(800, 600) << true;
    }

    void creatorPages()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        startAt(size, dark);

        openCreatorLogin();
        QVERIFY(onPage(QStringLiteral("Username or email")));
        save(QStringLiteral("creator-login"));
        checkLayout(QStringLiteral("sign-in form"));

        signInDemoCreator();
        QTRY_VERIFY(onPage(QStringLiteral("Save")));
        settle();
        save(QStringLiteral("creator-account"));
        checkLayout(QStringLiteral("account"));

        m_app->click(onPage(QStringLiteral("Back")));
        QTRY_COMPARE(m_app->depth(), 1);
        settle();
        openAvatarsPage();
        QQuickItem *avatars = avatarsPage();
        save(QStringLiteral("creator-avatars"));
        checkLayout(QStringLiteral("avatars"));

        QQuickItem *edit = AppFixture::findByAccessibleName(avatars, QStringLiteral("Edit"));
        QVERIFY(edit);
        m_app->click(edit);
        QTRY_COMPARE(topPage()->objectName(), QStringLiteral("avatarEditScreen"));
        settle();
        save(QStringLiteral("creator-edit"));
        checkLayout(QStringLiteral("edit page"));

        // Every store's form open, scrolled to the end.
        for (const QString &store : {QStringLiteral("Gumroad"), QStringLiteral("Shopify"), QStringLiteral("Jinxxy")}) {
            QQuickItem *header = onPage(store);
            QVERIFY2(header, qPrintable(store));
            QMetaObject::invokeMethod(header, "clicked");
        }
        settle();
        QQuickItem *scroller = m_app->find(QStringLiteral("avatarEditScroller"));
        QVERIFY(scroller);
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        scroller->setProperty("contentY", qMax(0.0, end));
        QTest::qWait(200);
        save(QStringLiteral("creator-edit-stores"));
        checkLayout(QStringLiteral("edit page, every store open"));
    }
};

QTEST_MAIN(TestCreatorLayout)
#include "tst_creator_layout.moc"
