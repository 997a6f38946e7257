import QtQuick
import QtQuick.Templates as T
import Vesk

// A bottom sheet: a popup that rises from the bottom edge of the window,
// centred and at most maxWidth wide and maxHeight tall, with a drag handle.
// It does not darken what lies behind it unless `dim` is set; pressing
// outside, Escape or dragging the handle down closes it.
T.Popup {
    id: sheet

    property real maxWidth: 640
    property real maxHeight: parent ? parent.height - 72 : 0
    property bool showDragHandle: true
    property real margin: 24
    // The sheet's container colour.
    property color color: Theme.surfaceContainerLow
    // Children are laid out in the sheet's body, inside the margins; give
    // them a width (e.g. parent.width) but not parent.height.
    default property alias content: body.data

    // Extra downward offset while the handle is dragged and during the
    // enter/exit slide.
    property real dragOffset: 0
    property real slide: 0

    parent: T.Overlay.overlay
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    width: parent ? Math.min(parent.width, maxWidth) : implicitWidth
    height: Math.min(implicitHeight, maxHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height + slide + dragOffset : 0

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth)
    implicitHeight: implicitContentHeight
    padding: 0

    T.Overlay.modal: Rectangle { color: Theme.alpha(Theme.scrim, 0.32) }
    T.Overlay.modeless: Rectangle { color: Theme.alpha(Theme.scrim, 0.32) }

    enter: Transition {
        NumberAnimation { property: "slide"; from: sheet.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "slide"; from: 0; to: sheet.height; duration: 200; easing.type: Easing.InCubic }
    }
    onOpened: dragOffset = 0
    onClosed: dragOffset = 0

    background: Item {
        implicitWidth: 320

        Shadow {
            anchors.fill: parent
            radius: Theme.cornerExtraLarge
            level: 1
        }

        Rectangle {
            objectName: "container"
            anchors.fill: parent
            radius: Theme.cornerExtraLarge
            color: sheet.color

            // Square off the bottom corners: the sheet sits on the edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }
    }

    // The handle lives in the content item: the background is stacked under
    // the popup item, which takes every press before it.
    // Built with the control: its ids tie it to the rest of it.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: body.implicitWidth + 2 * sheet.margin
        implicitHeight: handleArea.height + body.implicitHeight + sheet.margin

        MouseArea {
            id: handleArea
            objectName: "dragHandle"

            enabled: sheet.showDragHandle
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: sheet.showDragHandle ? 36 : sheet.margin
            cursorShape: enabled ? Qt.SizeVerCursor : Qt.ArrowCursor
            preventStealing: true

            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Close sheet")
            Accessible.ignored: !enabled
            Accessible.onPressAction: sheet.close()

            property real pressY: 0

            onPressed: mouse => pressY = mapToItem(null, mouse.x, mouse.y).y
            onPositionChanged: mouse => {
                sheet.dragOffset = Math.max(0, mapToItem(null, mouse.x, mouse.y).y - pressY)
            }
            onReleased: {
                if (sheet.dragOffset > sheet.height / 3)
                    sheet.close()
                else
                    settle.start()
            }

            NumberAnimation {
                id: settle
                target: sheet
                property: "dragOffset"
                to: 0
                duration: 150
            }

            Rectangle {
                visible: sheet.showDragHandle
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.alpha(Theme.onSurfaceVariant, 0.4)
            }
        }

        Item {
            id: body

            x: sheet.margin
            y: handleArea.height
            width: parent.width - 2 * sheet.margin
            height: Math.max(0, parent.height - y - sheet.margin)
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            clip: true
        }
    }
}
