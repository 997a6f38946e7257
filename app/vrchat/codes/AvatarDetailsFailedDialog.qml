import QtQuick
import QtQuick.Templates as T
import Vesk

// Told when a code's link details could not be obtained: a card on a
// transparent backdrop with one way out, "Return".
T.Popup {
    id: dialog
    objectName: "avatarDetailsFailedDialog"

    signal returnRequested()

    // The backdrop stays transparent and lets presses through, so the
    // page's own close control keeps working.
    modal: false
    dim: false
    closePolicy: T.Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 0
    // The templates give a popup no size of its own: without these the card
    // is laid out 0 by 0 and its text floats over the page.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: null
    // Built with the control: its ids tie it to the rest of it.
    contentItem: Card { // qmllint disable deferred-property-id
        implicitWidth: column.implicitWidth + 48
        implicitHeight: column.implicitHeight + 48

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 16

            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Failed to obtain avatar details")
                font: Theme.titleMedium
                color: Theme.onSurface
            }

            ElevatedButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Return")
                onClicked: {
                    dialog.close()
                    dialog.returnRequested()
                }
            }
        }
    }
}
