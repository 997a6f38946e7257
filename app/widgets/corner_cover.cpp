#include "corner_cover.h"

#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

namespace {

// What a rectangle of the shadow paints: its shape and colour.
bool isPaintedRectangle(const QQuickItem *item)
{
    return item->metaObject()->indexOfProperty("radius") >= 0 && item->metaObject()->indexOfProperty("color") >= 0;
}

} // namespace

CornerCover::CornerCover(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &QQuickItem::update);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
}

void CornerCover::setCorner(Qt::Corner corner)
{
    if (m_corner == corner)
        return;
    m_corner = corner;
    emit cornerChanged();
    update();
}

void CornerCover::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void CornerCover::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void CornerCover::setShadow(QQuickItem *shadow)
{
    if (m_shadow == shadow)
        return;
    m_shadow = shadow;
    watchShadow();
    emit shadowChanged();
    update();
}

void CornerCover::watchShadow()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    if (!m_shadow)
        return;
    const QMetaMethod repaint = metaObject()->method(metaObject()->indexOfMethod("update()"));
    const auto watch = [&](QObject *object, const char *property) {
        const int index = object->metaObject()->indexOfProperty(property);
        if (index < 0)
            return;
        const QMetaProperty meta = object->metaObject()->property(index);
        if (meta.hasNotifySignal())
            m_watching << connect(object, meta.notifySignal(), this, repaint);
    };
    // Its rectangles are made by a repeater, after the shadow itself.
    m_watching << connect(m_shadow, &QQuickItem::childrenChanged, this, [this] {
        watchShadow();
        update();
    });
    for (const char *property : {"visible", "opacity"})
        watch(m_shadow, property);
    const auto children = m_shadow->childItems();
    for (QQuickItem *child : children) {
        if (!isPaintedRectangle(child))
            continue;
        for (const char *property : {"x", "y", "width", "height", "radius", "color", "visible", "opacity"})
            watch(child, property);
    }
}

QPainterPath CornerCover::outside() const
{
    const QRectF square(0, 0, width(), height());
    const qreal r = m_radius;
    QPointF centre;
    switch (m_corner) {
    case Qt::TopLeftCorner:
        centre = QPointF(r, r);
        break;
    case Qt::TopRightCorner:
        centre = QPointF(width() - r, r);
        break;
    case Qt::BottomLeftCorner:
        centre = QPointF(r, height() - r);
        break;
    case Qt::BottomRightCorner:
        centre = QPointF(width() - r, height() - r);
        break;
    }
    QPainterPath whole;
    whole.addRect(square);
    QPainterPath inside;
    inside.addEllipse(centre, r, r);
    return whole.subtracted(inside);
}

void CornerCover::paint(QPainter *painter)
{
    if (m_radius <= 0 || width() <= 0 || height() <= 0)
        return;
    const QPainterPath area = outside();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->fillPath(area, m_color);
    if (!m_shadow || !m_shadow->isVisible())
        return;
    const qreal shadowOpacity = m_shadow->opacity();
    const auto children = m_shadow->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible() || !isPaintedRectangle(child))
            continue;
        QColor colour = child->property("color").value<QColor>();
        colour.setAlphaF(colour.alphaF() * float(child->opacity() * shadowOpacity));
        if (colour.alpha() == 0)
            continue;
        const qreal radius = child->property("radius").toReal();
        QPainterPath shape;
        shape.addRoundedRect(mapRectFromItem(child, QRectF(0, 0, child->width(), child->height())), radius, radius);
        painter->fillPath(shape.intersected(area), colour);
    }
}
