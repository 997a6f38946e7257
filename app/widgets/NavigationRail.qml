// The delegates read this file's ids and take their model data only as
// required properties.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Vesk

// The vertical navigation rail: 80 px wide, destinations from the top, each
// an icon above its label with a pill indicator behind the selected icon.
// The rail does not select on its own: it reports destinationActivated and
// the owner sets currentIndex. Up/Down (and Home/End) move the keyboard
// focus between destinations; Enter or Space activates one.
Rectangle {
    id: rail

    // [{ label: "Home", icon: "home" }, ...]
    property var destinations: []
    property int currentIndex: 0
    // Optional items above the destinations (e.g. a floating button).
    property alias header: headerColumn.data

    signal destinationActivated(int index)

    implicitWidth: 80
    implicitHeight: column.implicitHeight + column.y
    color: Theme.surface

    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Navigation")

    function focusDestination(index) {
        const item = repeater.itemAt(Math.max(0, Math.min(repeater.count - 1, index)))
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
    }

    Column {
        id: headerColumn
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        spacing: 12
    }

    Column {
        id: column
        y: headerColumn.y + headerColumn.height + (headerColumn.children.length > 0 ? 24 : 0)
        width: parent.width
        spacing: 12

        Repeater {
            id: repeater
            model: rail.destinations

            // A tab button: Qt 6.4's controls report their own type's role
            // whatever Accessible.role says, and a destination is a tab of
            // the rail, not a push button.
            delegate: T.TabButton {
                id: destination

                required property var modelData
                required property int index
                readonly property bool selected: index === rail.currentIndex

                width: column.width
                height: 56
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                // The owner chooses; a press only reports (see above).
                checkable: false
                text: modelData.label

                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.onPressAction: rail.destinationActivated(index)

                onClicked: rail.destinationActivated(index)
                Keys.onReturnPressed: rail.destinationActivated(index)
                Keys.onEnterPressed: rail.destinationActivated(index)
                Keys.onUpPressed: rail.focusDestination(index - 1)
                Keys.onDownPressed: rail.focusDestination(index + 1)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Home) {
                        rail.focusDestination(0)
                        event.accepted = true
                    } else if (event.key === Qt.Key_End) {
                        rail.focusDestination(repeater.count - 1)
                        event.accepted = true
                    }
                }

                contentItem: Item {}

                // Built with the control: its ids tie it to the rest of it.
                background: Item { // qmllint disable deferred-property-id
                    Item {
                        id: indicatorArea
                        width: 56
                        height: 32
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 0

                        Rectangle {
                            objectName: "indicator"
                            anchors.centerIn: parent
                            height: parent.height
                            radius: height / 2
                            width: destination.selected ? parent.width : parent.width / 2
                            opacity: destination.selected ? 1 : 0
                            color: Theme.secondaryContainer

                            Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                            Behavior on opacity { NumberAnimation { duration: 100 } }
                        }

                        StateLayer {
                            radius: height / 2
                            color: destination.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                            hovered: destination.hovered
                            pressed: destination.down
                            focused: destination.visualFocus
                        }

                        Icon {
                            anchors.centerIn: parent
                            name: destination.modelData.icon
                            color: destination.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                        }

                        FocusRing {
                            visible: destination.visualFocus
                            targetRadius: indicatorArea.height / 2
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: indicatorArea.bottom
                        anchors.topMargin: 4
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: destination.text
                        font: Theme.labelMedium
                        color: destination.selected ? Theme.onSurface : Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
