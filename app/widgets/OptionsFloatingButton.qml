import QtQuick
import Vesk

// A floating button that unfolds the page's further actions above itself.
// The room above is reserved whether open or not (at least 48 x 48, or the
// height of the options), so the main button stays where the page put it
// however the page anchors this item. Choosing an option leaves it open.
//
//   OptionsFloatingButton {
//       options: [
//           Fab { iconName: "refresh"; toolTip: "Refresh"; onClicked: ... },
//           Fab { iconName: "add"; toolTip: "Redeem code"; onClicked: ... }
//       ]
//   }
Column {
    id: root

    property list<Item> options
    property bool open: false

    readonly property alias mainButton: mainButton

    spacing: 12

    Item {
        id: above

        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.max(48, optionsColumn.implicitWidth)
        height: Math.max(48, optionsColumn.implicitHeight)

        // Closed: an empty 48 x 48 square.
        Item {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
        }

        Column {
            id: optionsColumn

            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            opacity: root.open ? 1 : 0
            visible: opacity > 0
            // Qt 6.4's tools cannot match one list type with the other.
            children: root.options // qmllint disable type

            Behavior on opacity { NumberAnimation { duration: 100 } }
        }
    }

    Fab {
        id: mainButton

        anchors.horizontalCenter: parent.horizontalCenter
        circular: true
        toolTip: root.open ? qsTr("Close options") : qsTr("Show options")
        onClicked: root.open = !root.open

        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: "more_horiz"
                color: mainButton.currentContentColor
                opacity: root.open ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 250 } }
            }
            Icon {
                anchors.centerIn: parent
                name: "close"
                color: mainButton.currentContentColor
                opacity: root.open ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250 } }
            }
        }
    }
}
