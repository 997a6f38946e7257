#pragma once

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// One corner of a rounded item whose content can only be clipped square:
// Qt Quick's software renderer has no masks. Placed over the corner's
// square, it paints the part outside the arc as what lies around the item,
// the background colour under the item's shadow, so that the content's
// square corner is gone and the shadow still shows there as it does beside
// the item.
//
// `shadow` is the item's Shadow: its rectangles (with their radius, colour
// and opacity) are painted where they fall on the corner, and a change to
// any of them repaints it.
// Qt Quick's own type description leaves out QQuickPaintedItem, so without
// this the QML tools cannot see CornerCover's base and its Item properties.
struct QuickPaintedItemForeign {
    Q_GADGET
    QML_FOREIGN(QQuickPaintedItem)
    QML_ANONYMOUS
};

class CornerCover : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Qt::Corner corner READ corner WRITE setCorner NOTIFY cornerChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QQuickItem *shadow READ shadow WRITE setShadow NOTIFY shadowChanged)

public:
    explicit CornerCover(QQuickItem *parent = nullptr);

    Qt::Corner corner() const { return m_corner; }
    void setCorner(Qt::Corner corner);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QQuickItem *shadow() const { return m_shadow; }
    void setShadow(QQuickItem *shadow);

    void paint(QPainter *painter) override;

signals:
    void cornerChanged();
    void radiusChanged();
    void colorChanged();
    void shadowChanged();

private:
    // The corner's square outside the arc, in this item's coordinates.
    QPainterPath outside() const;
    void watchShadow();

    Qt::Corner m_corner = Qt::TopLeftCorner;
    qreal m_radius = 0;
    QColor m_color = Qt::transparent;
    QPointer<QQuickItem> m_shadow;
    QList<QMetaObject::Connection> m_watching;
};
