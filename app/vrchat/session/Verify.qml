import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vesk

// The second-factor dialog: a rounded card on a transparent page, dismissed
// by a tap outside it. It removes itself once closed, after the refusal
// notice it may open has been closed as well.
T.Popup {
    id: dialog
    objectName: "verifyDialog"

    property alias factorKind: verifyState.factorKind

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(500, parent ? parent.width - 32 : 500)
    // Templates leave a popup's implicit size at zero.
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 0

    T.Overlay.modal: Rectangle { color: Theme.alpha(Theme.scrim, 0.54) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    onAboutToShow: verifyState.shown = true
    onAboutToHide: verifyState.shown = false
    onClosed: removeWhenDone()

    function removeWhenDone() {
        if (!dialog.visible && !refusal.visible)
            dialog.destroy()
    }

    VerifyState {
        id: verifyState
        code: codeField.text
        onCloseRequested: dialog.close()
        onPermissionRefused: {
            refusal.open()
            dialog.close()
        }
    }

    background: Item {}

    // Built with the control: its ids tie it to the rest of it.
    contentItem: Rectangle { // qmllint disable deferred-property-id
        implicitWidth: 500
        implicitHeight: content.implicitHeight + 48
        radius: 25
        color: Theme.surfaceContainerLow

        ColumnLayout {
            id: content

            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            PlainText {
                Layout.fillWidth: true
                text: qsTr("Vrc Verification")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSmall.pixelSize
                font.bold: true
                color: Theme.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }

            PlainText {
                Layout.fillWidth: true
                text: verifyState.prompt
                font: Theme.bodyLarge
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            M3TextField {
                id: codeField
                objectName: "codeField"
                Layout.fillWidth: true
                label: qsTr("Code")
                inputMethodHints: Qt.ImhDigitsOnly
                errorText: verifyState.codeError
                focus: true
                onAccepted: verifyState.submit()
            }

            PlainText {
                Layout.fillWidth: true
                visible: verifyState.connectionProblem !== ""
                text: verifyState.connectionProblem
                font: Theme.bodyMedium
                color: Theme.error
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                TextButton {
                    visible: verifyState.emailCode
                    text: qsTr("Resend code")
                    onClicked: verifyState.resendCode()
                }

                ElevatedButton {
                    text: qsTr("Verify")
                    onClicked: verifyState.submit()
                }
            }
        }
    }

    M3Dialog {
        id: refusal
        objectName: "permissionDialog"
        title: qsTr("Insufficient upload permissions")
        text: qsTr("You require a higher rank in order to upload avatars")
        actions: [
            TextButton {
                text: qsTr("Close")
                onClicked: refusal.close()
            }
        ]
        onClosed: dialog.removeWhenDone()
    }
}
