// The delegates read this file's ids and take their model data only as
// required properties.
pragma ComponentBehavior: Bound

import QtQuick
import Vesk

// A soft shadow under a rounded container, for the elevation levels 0..5.
// Built from a few translucent rounded rectangles rather than a shader so
// that it also renders on the software backend. Place it before the
// container it belongs to and give it the same geometry and radius.
Item {
    id: shadow

    property int level: 1
    property real radius: 0
    property color color: Theme.shadow

    readonly property real lift: Theme.elevationHeight(level)
    readonly property int layers: 6

    visible: lift > 0

    Repeater {
        model: shadow.visible ? shadow.layers : 0

        Rectangle {
            required property int index
            // Layers grow outwards, so their overlap fades with distance.
            readonly property real spread: (index + 1) / shadow.layers * shadow.lift * 1.6

            x: -spread / 2
            y: shadow.lift * 0.45 - spread / 2
            width: shadow.width + spread
            height: shadow.height + spread
            radius: shadow.radius + spread / 2
            color: Theme.alpha(shadow.color, Theme.dark ? 0.09 : 0.035)
        }
    }
}
