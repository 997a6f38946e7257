import QtQuick
import QtQuick.Layouts
import Vesk

// The username and password form shared by the sign-in pages. The page
// gives it the handler that performs its sign-in.
Item {
    id: widget
    objectName: "loginWidget"

    property alias handler: formState.handler
    readonly property alias formState: formState

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    LoginFormState {
        id: formState
        username: usernameField.text
        password: passwordField.text
    }

    ColumnLayout {
        id: column

        anchors.centerIn: parent
        width: Math.min(500, widget.width - 32)
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 16
                name: "email"
                color: Theme.onSurfaceVariant
            }

            M3TextField {
                id: usernameField
                objectName: "usernameField"
                Layout.fillWidth: true
                label: qsTr("Username or email")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                errorText: formState.usernameError
                focus: true
                onAccepted: formState.submit()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 16
                name: "password"
                color: Theme.onSurfaceVariant
            }

            M3TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                label: qsTr("Password")
                password: true
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                errorText: formState.passwordError
                onAccepted: formState.submit()
            }
        }

        // Shown only when the last attempt could not reach the server.
        RowLayout {
            Layout.fillWidth: true
            visible: formState.connectionProblem !== ""
            spacing: 8

            Icon {
                Layout.alignment: Qt.AlignTop
                name: "error"
                size: 20
                color: Theme.error
            }

            PlainText {
                objectName: "connectionProblem"
                Layout.fillWidth: true
                text: formState.connectionProblem
                font: Theme.bodyMedium
                color: Theme.error
                wrapMode: Text.Wrap
            }
        }

        ElevatedButton {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: qsTr("Login")
            enabled: !formState.busy
            onClicked: formState.submit()
        }
    }
}
