import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The creator's own page: the sign-in form while signed out, the account
// afterwards. It follows the account, so a sign-in or sign-out anywhere
// turns it over; the texts being edited live in the page state and survive
// that.
TitledPage {
    id: screen
    objectName: "creatorLoginPage"

    title: qsTr("Creator Login")

    ProfileCreatorScreenState {
        id: pageState
        onSaved: screen.showSaveOutcome(qsTr("Saved"), false)
        onSaveFailed: message => screen.showSaveOutcome(message, true)
    }

    function showSaveOutcome(message, failed) {
        saveSheet.message = message
        saveSheet.failed = failed
        saveSheet.open()
    }

    Loader {
        anchors.fill: parent
        sourceComponent: User.signedIn ? accountView : formView
    }

    Component {
        id: formView

        LoginWidget {
            // Qt 6.4.2 cannot create a Loader's component from a file with
            // `pragma ComponentBehavior: Bound`, and its qmllint sees none of the
            // file's ids in a component without it: the lines using them say so.
            handler: pageState.signIn // qmllint disable unqualified
        }
    }

    Component {
        id: accountView

        // Loaded like the form, so unbound as well: the lines using the
        // file's ids say so.
        Item {
            Flickable {
                id: flick

                anchors.fill: parent
                contentWidth: width
                // Room below the last row for the save button.
                contentHeight: Math.max(height, panel.implicitHeight + 24 + 88)
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ScrollBar.vertical: ScrollBar {}

                // A tap anywhere outside the key field takes the focus from
                // it, which hides the key again.
                MouseArea {
                    width: flick.width
                    height: flick.contentHeight
                    onPressed: forceActiveFocus()
                }

                ColumnLayout {
                    id: panel

                    width: Math.min(500, flick.width - 32)
                    x: (flick.width - width) / 2
                    y: Math.max(24, (flick.height - implicitHeight) / 2)
                    spacing: 16

                    PlainText {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        text: qsTr("Registered: ") + User.created
                        font: Theme.titleMedium
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }

                    M3TextField {
                        Layout.fillWidth: true
                        label: qsTr("Username")
                        text: pageState.username // qmllint disable unqualified
                        onTextChanged: pageState.username = text // qmllint disable unqualified
                    }

                    M3TextField {
                        Layout.fillWidth: true
                        label: qsTr("Email")
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: pageState.email // qmllint disable unqualified
                        onTextChanged: pageState.email = text // qmllint disable unqualified
                    }

                    M3TextField {
                        id: keyField
                        objectName: "apiKeyField"

                        Layout.fillWidth: true
                        label: qsTr("Api key")
                        readOnly: true
                        text: pageState.shownApiKey // qmllint disable unqualified
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        onAccepted: pageState.keyRevealed = true // qmllint disable unqualified

                        Connections {
                            target: keyField.input
                            function onPressed() { pageState.keyRevealed = true } // qmllint disable unqualified
                            function onActiveFocusChanged() {
                                if (!keyField.input.activeFocus)
                                    pageState.keyRevealed = false // qmllint disable unqualified
                            }
                        }
                    }

                    M3TextField {
                        Layout.fillWidth: true
                        label: qsTr("Gumroad")
                        text: pageState.gumroad // qmllint disable unqualified
                        onTextChanged: pageState.gumroad = text // qmllint disable unqualified
                    }

                    M3TextField {
                        Layout.fillWidth: true
                        label: qsTr("Shopify")
                        text: pageState.shopify // qmllint disable unqualified
                        onTextChanged: pageState.shopify = text // qmllint disable unqualified
                    }

                    FilledButton {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        text: qsTr("View Gumroad products")
                        iconName: "open_in_new"
                        onClicked: pageState.openGumroad() // qmllint disable unqualified
                    }

                    FilledButton {
                        Layout.fillWidth: true
                        text: qsTr("Logout")
                        iconName: "logout"
                        // Not waited for: the page turns into the form when
                        // the account notifies.
                        onClicked: User.signOut()
                    }
                }
            }

            Fab {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                iconName: "save"
                toolTip: qsTr("Save")
                enabled: !pageState.saving // qmllint disable unqualified
                onClicked: pageState.save() // qmllint disable unqualified
            }
        }
    }

    // What became of the last save; a tap on the sheet closes it.
    BottomSheet {
        id: saveSheet
        objectName: "saveSheet"

        property string message
        property bool failed: false

        maxWidth: 600
        showDragHandle: false
        margin: 16

        Item {
            width: parent.width
            implicitHeight: outcome.implicitHeight + 16

            RowLayout {
                id: outcome

                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                spacing: 8

                Icon {
                    visible: saveSheet.failed
                    name: "error"
                    color: Theme.error
                }

                PlainText {
                    objectName: "saveOutcome"
                    Layout.fillWidth: true
                    text: saveSheet.message
                    font: Theme.bodyLarge
                    color: saveSheet.failed ? Theme.error : Theme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: saveSheet.close()
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Close")
                Accessible.onPressAction: saveSheet.close()
            }
        }
    }
}
