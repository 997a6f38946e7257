import QtQuick
import Vesk

// Pull-to-refresh around one Flickable, ListView or GridView child. Pulling
// the content down past its top edge by triggerDistance and letting go asks
// for a refresh (refreshRequested); the page can ask with show() too. The
// page starts its reload there, and the circular indicator waits
// `displacement` pixels below the top edge for as long as `loading` (the
// list's own loading flag) is true.
//
// With refreshOnFirstFrame the piece asks once by itself, right after the
// first frame that shows it, so a page loads its list each time it is built.
// The child must keep its default bounds behaviour so that it can be pulled
// past its top edge.
Item {
    id: root

    default property alias content: holder.data
    property bool loading: false
    property bool refreshOnFirstFrame: false
    property real displacement: 40
    property real triggerDistance: 80
    property real strokeWidth: 2.5
    property color color: Theme.onSecondary
    property color backgroundColor: Theme.secondary

    readonly property bool refreshing: loading
    readonly property Flickable flickable: d.findFlickable(holder.children)
    // How far the content is pulled past its top edge by a drag.
    readonly property real pull: flickable && flickable.dragging && flickable.verticalOvershoot < 0
                                 ? -flickable.verticalOvershoot : 0

    // The page reloads its list here.
    signal refreshRequested()

    // Asks for a refresh, as a pull would. Does nothing while one runs.
    function show() {
        if (!loading)
            refreshRequested()
    }

    onLoadingChanged: {
        if (loading) {
            hideAnimation.stop()
            d.hiding = false
        } else {
            d.hiding = true
            hideAnimation.restart()
        }
    }

    QtObject {
        id: d

        property bool hiding: false
        property bool firstFrameSeen: false

        function findFlickable(items) {
            for (let i = 0; i < items.length; ++i) {
                if (typeof items[i].verticalOvershoot === "number")
                    return items[i]
            }
            return null
        }
    }

    // afterAnimating comes on this thread; frameSwapped may come on the
    // render thread.
    Connections {
        target: root.Window.window
        enabled: root.refreshOnFirstFrame && !d.firstFrameSeen
        function onAfterAnimating() {
            d.firstFrameSeen = true
            // Qt 6.4's type description declares callLater as a property.
            Qt.callLater(root.show) // qmllint disable type
        }
    }

    Connections {
        target: root.flickable
        function onDraggingChanged() {
            // Read before the content springs back.
            if (!root.flickable.dragging && !root.loading
                    && -root.flickable.verticalOvershoot >= root.triggerDistance)
                root.refreshRequested()
        }
    }

    // A list narrower than the page (a centred block of cards) still
    // scrolls with the wheel anywhere on the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            if (root.flickable && root.flickable.interactive)
                root.flickable.flick(0, wheel.angleDelta.y * 8)
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Item {
        anchors.fill: parent
        clip: true

        Item {
            id: indicatorSlot

            readonly property real size: 40
            readonly property real pullFraction: Math.min(1, root.pull / root.triggerDistance)

            width: size
            height: size
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.loading || d.hiding || root.pull > 0
            y: root.loading || d.hiding ? root.displacement
                                        : -size + pullFraction * (root.displacement + size)
            scale: 1

            Behavior on y {
                enabled: !root.flickable || !root.flickable.dragging
                NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
            }

            Shadow {
                anchors.fill: parent
                radius: width / 2
                level: 2
            }

            Rectangle {
                id: indicator
                objectName: "refreshIndicator"
                anchors.fill: parent
                radius: width / 2
                color: root.backgroundColor

                Accessible.role: Accessible.ProgressBar
                Accessible.name: qsTr("Refreshing")

                CircularProgress {
                    id: spinner
                    objectName: "refreshSpinner"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    strokeWidth: root.strokeWidth
                    color: root.color
                    indeterminate: root.loading || d.hiding
                    value: indicatorSlot.pullFraction * 0.8
                    opacity: root.loading || d.hiding || indicatorSlot.pullFraction >= 1 ? 1 : 0.5
                }
            }

            SequentialAnimation {
                id: hideAnimation

                NumberAnimation { target: indicatorSlot; property: "scale"; to: 0; duration: 150 }
                ScriptAction {
                    // The tools of Qt 6.4 cannot type a script string.
                    script: { d.hiding = false; indicatorSlot.scale = 1 } // qmllint disable type
                }
            }
        }
    }
}
