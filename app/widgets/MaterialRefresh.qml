import QtQuick
import Vesk

// Pull-to-refresh around one Flickable, ListView or GridView child. Pulling
// the content down past its top edge by triggerDistance and letting go runs
// `refresh`; the page can also start it with show(). While the refresh runs
// a circular indicator waits `displacement` pixels below the top edge.
//
// `refresh` is a function. It may return a promise-like object (a JS Promise
// or a QCoro QmlTask, anything with then()), and the indicator stays until
// that settles; a function that returns nothing is done when it returns.
// The child must keep its default bounds behaviour so that it can be pulled
// past its top edge.
Item {
    id: root

    default property alias content: holder.data
    property var refresh: null
    property real displacement: 40
    property real triggerDistance: 80
    property real strokeWidth: 2.5
    property color color: Theme.onSecondary
    property color backgroundColor: Theme.secondary

    readonly property bool refreshing: d.refreshing
    readonly property Item flickable: d.findFlickable(holder.children)
    // How far the content is pulled past its top edge by a drag.
    readonly property real pull: flickable && flickable.dragging && flickable.verticalOvershoot < 0
                                 ? -flickable.verticalOvershoot : 0

    signal refreshStarted()
    signal refreshFinished()

    // Shows the indicator and runs the refresh, as a pull would. Does
    // nothing while a refresh is already running.
    function show() {
        d.start()
    }

    QtObject {
        id: d

        property bool refreshing: false
        property bool hiding: false
        property int token: 0
        // Shared with pending callbacks so that they can tell whether the
        // piece still exists when the refresh settles.
        property var life: ({ alive: true })

        function findFlickable(items) {
            for (let i = 0; i < items.length; ++i) {
                if (typeof items[i].verticalOvershoot === "number")
                    return items[i]
            }
            return null
        }

        function start() {
            if (refreshing)
                return
            hideAnimation.stop()
            hiding = false
            refreshing = true
            const mine = ++token
            const life = d.life
            const done = () => {
                if (life.alive)
                    d.finish(mine)
            }
            root.refreshStarted()
            let result
            try {
                result = typeof root.refresh === "function" ? root.refresh() : undefined
            } catch (error) {
                console.warn("Refresh failed:", error)
                done()
                return
            }
            if (result instanceof Promise)
                result.then(done, done)
            else if (result && typeof result.then === "function")
                result.then(done)
            else
                done()
        }

        function finish(mine) {
            if (mine !== token || !refreshing)
                return
            refreshing = false
            hiding = true
            hideAnimation.restart()
            root.refreshFinished()
        }
    }

    Component.onDestruction: d.life.alive = false

    Connections {
        target: root.flickable
        function onDraggingChanged() {
            // Read before the content springs back.
            if (!root.flickable.dragging && !d.refreshing
                    && -root.flickable.verticalOvershoot >= root.triggerDistance)
                d.start()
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
            visible: d.refreshing || d.hiding || root.pull > 0
            y: d.refreshing || d.hiding ? root.displacement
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
                    indeterminate: d.refreshing || d.hiding
                    value: indicatorSlot.pullFraction * 0.8
                    opacity: d.refreshing || d.hiding || indicatorSlot.pullFraction >= 1 ? 1 : 0.5
                }
            }

            SequentialAnimation {
                id: hideAnimation

                NumberAnimation { target: indicatorSlot; property: "scale"; to: 0; duration: 150 }
                ScriptAction {
                    script: {
                        d.hiding = false
                        indicatorSlot.scale = 1
                    }
                }
            }
        }
    }
}
