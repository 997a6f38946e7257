#include "platform/flat_popups.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// A control's background whose layer goes through an effect draws plainly
// once the effect is gone. Only backgrounds are asked: asking an item for
// its layer makes one.
void flattenBackground(QQuickItem *control)
{
    auto *background = qvariant_cast<QQuickItem *>(control->property("background"));
    if (!background)
        return;
    auto *layer = qvariant_cast<QObject *>(background->property("layer"));
    if (layer && qvariant_cast<QQmlComponent *>(layer->property("effect")))
        layer->setProperty("effect", QVariant::fromValue<QQmlComponent *>(nullptr));
}

void flattenTree(QQuickItem *item)
{
    flattenBackground(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        flattenTree(child);
}

// The overlay holds the popups while they are shown; a popup comes back to
// it each time it opens.
void watchOverlay(QQuickItem *overlay)
{
    if (overlay->property("veskFlatPopups").toBool())
        return;
    overlay->setProperty("veskFlatPopups", true);
    QObject::connect(overlay, &QQuickItem::childrenChanged, overlay, [overlay] {
        const auto popups = overlay->childItems();
        for (QQuickItem *popup : popups)
            flattenTree(popup);
    });
    const auto popups = overlay->childItems();
    for (QQuickItem *popup : popups)
        flattenTree(popup);
}

void findOverlay(QQuickItem *content)
{
    const auto children = content->childItems();
    for (QQuickItem *child : children)
        if (child->inherits("QQuickOverlay"))
            watchOverlay(child);
}

} // namespace

namespace FlatPopups {

void install(QQuickWindow &window)
{
    // Chosen by the application, or by the user's QT_QUICK_BACKEND.
    const bool software = QQuickWindow::graphicsApi() == QSGRendererInterface::Software
        || QQuickWindow::sceneGraphBackend() == QLatin1String("software");
    if (!software)
        return;
    QQuickItem *content = window.contentItem();
    // The overlay is made with the window's first popup.
    QObject::connect(content, &QQuickItem::childrenChanged, content, [content] { findOverlay(content); });
    findOverlay(content);
}

} // namespace FlatPopups
