import QtQuick
import QtQuick.Shapes
import Vesk

// The circular progress indicator. Indeterminate by default: an arc that
// grows and shrinks while it turns. With indeterminate false it shows
// `value` (0..1) as a sweep from the top.
Item {
    id: root

    property bool indeterminate: true
    property real value: 0
    property color color: Theme.primary
    property color trackColor: "transparent"
    property real strokeWidth: 4
    property bool running: visible

    // Animation state of the indeterminate arc.
    property real phase: 0
    property int cycle: 0

    readonly property real arcRadius: (Math.min(width, height) - strokeWidth) / 2
    readonly property real growth: phase < 0.5 ? ease(phase * 2) : 1
    readonly property real shrink: phase < 0.5 ? 0 : ease((phase - 0.5) * 2)
    // Each cycle the arc grows from minSweep by `travel` degrees, then its
    // tail catches up, so the whole arc advances by `travel` per cycle.
    readonly property real minSweep: 20
    readonly property real travel: 252
    readonly property real arcStart: indeterminate ? -90 + cycle * travel + shrink * travel : -90
    readonly property real arcSweep: indeterminate ? minSweep + growth * travel - shrink * travel
                                                   : Math.max(0, Math.min(1, value)) * 360

    implicitWidth: 48
    implicitHeight: 48

    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading")

    function ease(t) {
        // Material's standard curve, close enough for an arc.
        return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2
    }

    Shape {
        id: shape
        anchors.fill: parent

        ShapePath {
            strokeColor: root.trackColor
            strokeWidth: root.strokeWidth
            fillColor: "transparent"

            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: root.arcRadius
                radiusY: root.arcRadius
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: root.arcRadius
                radiusY: root.arcRadius
                startAngle: root.arcStart
                sweepAngle: root.arcSweep
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1568
            loops: Animation.Infinite
            running: root.indeterminate && root.running
        }
    }

    SequentialAnimation {
        loops: Animation.Infinite
        running: root.indeterminate && root.running

        NumberAnimation {
            target: root
            property: "phase"
            from: 0
            to: 1
            duration: 1333
        }
        ScriptAction {
            // 10 cycles of 252 degrees are 7 whole turns.
            // The tools of Qt 6.4 cannot type a script string.
            script: root.cycle = (root.cycle + 1) % 10 // qmllint disable type
        }
    }
}
