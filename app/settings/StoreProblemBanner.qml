import QtQuick
import QtQuick.Layouts
import Vesk

// Tells the user once per run that the secure store cannot be used, so
// settings and sign-ins will not survive a restart.
Rectangle {
    id: banner

    property string problem: Settings.storeProblem
    property bool dismissed: false

    visible: problem.length > 0 && !dismissed
    height: content.implicitHeight + 24
    y: 12
    radius: 12
    color: Theme.errorContainer
    z: 100

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Icon {
            name: "error"
            color: Theme.onErrorContainer
            Layout.alignment: Qt.AlignTop
        }
        Text {
            textFormat: Text.PlainText
            id: message
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.onErrorContainer
            font: Theme.bodyMedium
            text: qsTr("Settings and sign-ins cannot be kept on this computer. ") + banner.problem
        }
        TextButton {
            text: qsTr("Dismiss")
            onClicked: banner.dismissed = true
        }
    }
}
