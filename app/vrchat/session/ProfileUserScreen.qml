import QtQuick
import QtQuick.Layouts
import Vesk

// The VRChat sign-in page: the form while signed out, who is signed in
// afterwards. It follows the session, so a sign-in or sign-out anywhere turns
// it over. Other pages embed it in their body without the title bar.
TitledPage {
    id: screen
    objectName: "profileUserScreen"

    title: qsTr("VrChat Login")

    VrcSignIn {
        id: signIn
        onVerificationRequested: kind => screen.openVerify(kind)
    }

    // Parented to the page rather than the form, so the dialog outlives the
    // form when the sign-in it completes turns the page over.
    function openVerify(kind) {
        const dialog = verifyDialog.createObject(screen, { factorKind: kind }) as Verify
        dialog.open()
    }

    Loader {
        anchors.fill: parent
        sourceComponent: VrcUser.signedIn ? signedInView : formView
    }

    Component {
        id: formView

        LoginWidget {
            // Qt 6.4.2 cannot create a Loader's component from a file with
            // `pragma ComponentBehavior: Bound`, and its qmllint sees none of the
            // file's ids in a component without it: the lines using them say so.
            handler: signIn // qmllint disable unqualified
        }
    }

    Component {
        id: signedInView

        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                spacing: 24

                PlainText {
                    Layout.fillWidth: true
                    text: qsTr("Logged in as: ") + VrcUser.displayName
                    font: Theme.headlineSmall
                    color: Theme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }

                ElevatedButton {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Logout")
                    iconName: "logout"
                    // Not waited for: the page turns into the form when the
                    // session notifies.
                    onClicked: VrcUser.signOut()
                }
            }
        }
    }

    Component {
        id: verifyDialog
        Verify {}
    }
}
