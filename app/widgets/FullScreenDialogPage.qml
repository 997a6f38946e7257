import QtQuick
import QtQuick.Templates as T
import Vesk

// A full-screen dialog pushed on the root page stack: a top bar with a close
// control (rather than a back arrow), the title and optional trailing
// actions, then the content. It only asks to be closed; whoever pushed it
// pops it on closeRequested. Escape asks too.
T.Page {
    id: page

    // Items placed at the end of the top bar (e.g. a TextButton "Save").
    property alias actions: actionRow.data

    signal closeRequested()

    focus: true
    Keys.onEscapePressed: closeRequested()

    background: Rectangle { color: Theme.surface }

    header: Rectangle {
        implicitHeight: 64
        color: Theme.surface

        IconButton {
            id: closeButton
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconColor: Theme.onSurface
            toolTip: qsTr("Close")
            onClicked: page.closeRequested()
        }

        PlainText {
            anchors.left: closeButton.right
            anchors.leftMargin: 12
            anchors.right: actionRow.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            font: Theme.titleLarge
            color: Theme.onSurface
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }

        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
}
