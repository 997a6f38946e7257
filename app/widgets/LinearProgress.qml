import QtQuick
import Vesk

// The linear progress indicator: a 4 px track with a primary bar. Shows
// `value` (0..1) when indeterminate is false; otherwise two bars chase
// each other along the track.
Item {
    id: root

    property bool indeterminate: false
    property real value: 0
    property color color: Theme.primary
    property color trackColor: Theme.secondaryContainer

    property real phase: 0

    implicitWidth: 240
    implicitHeight: 4

    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Progress")

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.trackColor
        clip: true

        Rectangle {
            visible: !root.indeterminate
            height: parent.height
            width: parent.width * Math.max(0, Math.min(1, root.value))
            radius: height / 2
            color: root.color

            Behavior on width { NumberAnimation { duration: 150 } }
        }

        // The two indeterminate bars: each runs from left to right with its
        // own head and tail timing over one cycle.
        Rectangle {
            visible: root.indeterminate
            readonly property real head: root.segment(root.phase, 0.0, 0.55)
            readonly property real tail: root.segment(root.phase, 0.17, 0.75)
            x: parent.width * tail
            width: parent.width * Math.max(0, head - tail)
            height: parent.height
            radius: height / 2
            color: root.color
        }
        Rectangle {
            visible: root.indeterminate
            readonly property real head: root.segment(root.phase, 0.45, 0.95)
            readonly property real tail: root.segment(root.phase, 0.6, 1.0)
            x: parent.width * tail
            width: parent.width * Math.max(0, head - tail)
            height: parent.height
            radius: height / 2
            color: root.color
        }
    }

    function segment(t, from, to) {
        if (t <= from)
            return 0
        if (t >= to)
            return 1
        const u = (t - from) / (to - from)
        return u < 0.5 ? 2 * u * u : 1 - Math.pow(-2 * u + 2, 2) / 2
    }

    NumberAnimation {
        target: root
        property: "phase"
        from: 0
        to: 1
        duration: 2000
        loops: Animation.Infinite
        running: root.indeterminate && root.visible
    }
}
