import QtQuick
import Vesk

// The keyboard focus indicator: a 3 px ring in the secondary colour, 2 px
// outside the control's shape. Shown only for keyboard focus (visualFocus).
Rectangle {
    id: ring

    property real targetRadius: 0
    readonly property real offset: 2

    anchors.fill: parent
    anchors.margins: -(offset + border.width)
    radius: targetRadius > 0 ? targetRadius + offset + border.width : 0
    color: "transparent"
    border.width: 3
    border.color: Theme.secondary
}
