// The option cards read this file's ids.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Vesk

// The profile destination: a card for each sign-in, side by side and wrapping
// onto a second line when the window is too narrow.
Rectangle {
    id: screen
    objectName: "profileScreen"

    readonly property real cardSize: 240
    readonly property real cardSpacing: 50

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Profile")


    function open(page) {
        const stack = RootStack.of(screen) as T.StackView
        if (stack)
            stack.push(page)
    }

    component OptionCard: T.AbstractButton {
        id: option

        property string iconName

        implicitWidth: screen.cardSize
        implicitHeight: screen.cardSize
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus

        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Item {
            Card {
                anchors.fill: parent
                padding: 0
            }

            StateLayer {
                radius: Theme.cornerMedium
                color: Theme.onSurface
                hovered: option.hovered
                pressed: option.down
                focused: option.visualFocus
            }
        }

        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 8

                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: option.iconName
                    size: 128
                    color: Theme.primary
                }

                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: option.text
                    font: Theme.titleLarge
                    color: Theme.onSurface
                }
            }
        }

        FocusRing {
            visible: option.visualFocus
            targetRadius: Theme.cornerMedium
        }
    }

    Flow {
        id: options

        // Two cards to a line when they fit, otherwise one: either way the
        // lines stay centred.
        readonly property bool oneLine: screen.width - 48 >= 2 * screen.cardSize + screen.cardSpacing
        anchors.centerIn: parent
        width: oneLine ? 2 * screen.cardSize + screen.cardSpacing : screen.cardSize
        spacing: screen.cardSpacing

        OptionCard {
            text: qsTr("VRC Login")
            iconName: "upload"
            onClicked: screen.open(vrcLoginPage)
        }

        OptionCard {
            text: qsTr("Creator Login")
            iconName: "edit"
            onClicked: screen.open(creatorLoginPage)
        }
    }

    Component {
        id: vrcLoginPage
        ProfileUserScreen {}
    }

    Component {
        id: creatorLoginPage
        ProfileCreatorScreen {}
    }
}
