#include "app_fixture.h"

#include "app_main.h"
#include "global_theme.h"
#include "image_cache_factory.h"
#include "settings.h"
#include "wiring.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QTest>

AppFixture::AppFixture()
{
    auto store = std::make_unique<MemorySecureStore>();
    // Ownership moves to SecureStore on the next line; this pointer is valid only while that store
    // stays installed.
    m_store = store.get();
    SecureStore::setInstance(std::move(store));
    Settings::resetForTest();
    // The style can be chosen only once per process.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
}

AppFixture::~AppFixture()
{
    // The view goes first, so items being destroyed still find a store.
    m_view.reset();
    SecureStore::setInstance(nullptr);
}

bool AppFixture::start()
{
    // As start-up wires it: the one locale, and a sign-in starts the SDK
    // hand-off server.
    useSupportedLocale();
    connectCreatorToUnity();
    connectSettingsToTheme();
    QCoro::waitFor(Settings::read());
    GlobalTheme::init();
    m_view = std::make_unique<QQuickView>();
    addModuleImportPath(*m_view->engine());
    ImageCacheFactory::install(*m_view->engine());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(1280, 720);
    m_view->setSource(QUrl(QStringLiteral("qrc:/Vesk/shell/MyApp.qml")));
    if (m_view->status() != QQuickView::Ready) {
        for (const auto &error : m_view->errors())
            qWarning().noquote() << error.toString();
        return false;
    }
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get());
}

QQuickItem *AppFixture::find(const QString &objectName) const
{
    return root() ? root()->findChild<QQuickItem *>(objectName) : nullptr;
}

// Searches depth first and skips hidden subtrees; the starting item's own name is not compared.
QQuickItem *AppFixture::findByAccessibleName(QQuickItem *from, const QString &name)
{
    // Walks the visual tree: items made by repeaters and loaders are visual
    // children even where their object parent is elsewhere.
    if (!from || !from->isVisible())
        return nullptr;
    const auto children = from->childItems();
    for (QQuickItem *item : children) {
        if (!item->isVisible())
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (iface && iface->text(QAccessible::Name) == name)
            return item;
        if (QQuickItem *found = findByAccessibleName(item, name))
            return found;
    }
    return nullptr;
}

QQuickItem *AppFixture::findInWindow(const QString &name) const
{
    // Starts at the window's content item, so popups outside the root item are found too.
    return findByAccessibleName(m_view->contentItem(), name);
}

QQuickItem *AppFixture::pageStack() const
{
    return find(QStringLiteral("pageStack"));
}

int AppFixture::depth() const
{
    // Gives 0 when there is no stack.
    return QQmlProperty::read(pageStack(), QStringLiteral("depth")).toInt();
}

QQuickItem *AppFixture::topPage() const
{
    return qvariant_cast<QQuickItem *>(QQmlProperty::read(pageStack(), QStringLiteral("currentItem")));
}

bool AppFixture::reachable(QQuickItem *item)
{
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip() && !above->contains(above->mapFromScene(middle)))
            return false;
    }
    return true;
}

void AppFixture::click(QQuickItem *item)
{
    QVERIFY(item);
    // Pressed where it is not yet in reach, the click would land on
    // whatever is there instead.
    QTRY_VERIFY2(reachable(item),
        qPrintable(QStringLiteral("%1 \"%2\" is cut off where it would be clicked")
                       .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName())));
    QTest::mouseClick(
        m_view.get(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void AppFixture::typeText(const QString &text)
{
    for (const QChar c : text) {
        // Key codes of letters are their upper-case Unicode value.
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(m_view.get(), &press);
        QCoreApplication::sendEvent(m_view.get(), &release);
    }
}

void AppFixture::pullDown(QQuickItem *area, qreal fromTop, int distance)
{
    QVERIFY(area);
    const QPoint start = area->mapToScene(QPointF(area->width() / 2, fromTop)).toPoint();
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 20; ++step) {
        const QPoint at = start + QPoint(0, distance * step / 20);
        QMouseEvent move(QEvent::MouseMove, at, m_view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_view.get(), &move);
        QTest::qWait(10);
    }
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, start + QPoint(0, distance));
    auto *list = qvariant_cast<QQuickItem *>(area->property("flickable"));
    QTRY_VERIFY(!list || !list->property("moving").toBool());
}

QList<QQuickItem *> AppFixture::gridCards(
    const QString &gridName, const std::function<bool(QQuickItem *)> &isCard) const
{
    QList<QQuickItem *> out;
    QQuickItem *grid = find(gridName);
    auto *content = grid ? qvariant_cast<QQuickItem *>(grid->property("contentItem")) : nullptr;
    if (!content)
        return out;
    for (QQuickItem *cell : content->childItems())
        for (QQuickItem *item : cell->childItems())
            if (cell->isVisible() && isCard(item))
                out << item;
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene(QPointF(0, 0));
        const QPointF pb = b->mapToScene(QPointF(0, 0));
        return qFuzzyCompare(pa.y(), pb.y()) ? pa.x() < pb.x() : pa.y() < pb.y();
    });
    return out;
}

bool AppFixture::shown(QQuickItem *item)
{
    // Opacity is checked on each ancestor because an item's own value stays 1 inside a page faded
    // to 0.
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0)
            return false;
    return item != nullptr;
}
