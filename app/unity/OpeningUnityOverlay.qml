import QtQuick
import Vesk

// While a launch waits for the SDK: over the whole page, so nothing else is
// pressed meanwhile, with the way out.
Rectangle {
    id: overlay

    required property UnityLaunchState launch

    objectName: "openingUnityOverlay"
    color: "#80000000"
    visible: UnityModel.open && !UnityModel.connected
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Opening unity")

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Card {
        anchors.centerIn: parent
        width: Math.min(360, parent.width - 32)

        Column {
            width: parent.width
            spacing: 16

            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Opening unity")
                font: Theme.headlineSmall
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
            }

            CircularProgress {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
            }

            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("This may take a while")
                font: Theme.bodyLarge
                color: Theme.onSurface
            }

            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(300, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("In the event it failed press the button below to close all unity instances")
                font: Theme.bodyMedium
                color: Theme.warning
            }

            ElevatedButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Close Unity")
                onClicked: overlay.launch.closeUnity()
            }
        }
    }
}
