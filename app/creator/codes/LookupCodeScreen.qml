import QtQuick
import QtQuick.Controls
import Vesk

// One code: its text and who used it, each copied with a tap, its listing,
// when it was made, and "Use" and "Reset" (exactly one of them enabled).
// Leaving it tells the page that opened it (closed).
TitledPage {
    id: page
    objectName: "lookupCodeScreen"

    property var code
    property string listingName
    // A lookup may come without the listing's name.
    property bool nameKnown: true
    // The list the code was opened from, if any.
    property CreatorCodeListModel source: null

    signal closed()

    // Qt 6.4's tools know no 64-bit integer type.
    title: qsTr("Id: ") + codeState.code.id // qmllint disable type
    Accessible.role: Accessible.Pane
    Accessible.name: title
    StackView.onRemoved: page.closed()

    LookupCodeState {
        id: codeState
        objectName: "lookupCodeState"
        code: page.code
        source: page.source
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: card.height + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Card {
            id: card
            objectName: "codeDetails"
            y: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(500, scroller.width - 32)
            height: details.implicitHeight + topPadding + bottomPadding
            Accessible.role: Accessible.Grouping
            Accessible.name: codeState.code.code

            Column {
                id: details
                width: parent.width
                spacing: 12

                ClipboardField {
                    objectName: "codeField"
                    width: parent.width
                    label: qsTr("Code")
                    text: codeState.code.code
                    value: codeState.code.code
                }

                PlainText {
                    width: parent.width
                    text: qsTr("Avatar: ") + (page.nameKnown ? page.listingName : qsTr("unknown listing"))
                    font: Theme.bodyLarge
                    color: page.nameKnown ? Theme.onSurface : Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }

                PlainText {
                    width: parent.width
                    text: qsTr("Created: ") + codeState.code.created
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                }

                PlainText {
                    objectName: "usedText"
                    width: parent.width
                    text: codeState.used ? qsTr("Used") : qsTr("Unused")
                    font: Theme.titleMedium
                    color: codeState.used ? Theme.used : Theme.unused
                }

                Card {
                    width: parent.width
                    height: userField.implicitHeight + topPadding + bottomPadding

                    ClipboardField {
                        id: userField
                        objectName: "userField"
                        width: parent.width
                        label: qsTr("User")
                        text: codeState.code.user
                        value: codeState.code.user
                    }
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    FilledButton {
                        objectName: "resetCode"
                        text: qsTr("Reset")
                        enabled: codeState.used
                        onClicked: codeState.reset()
                    }

                    FilledButton {
                        objectName: "useCode"
                        text: qsTr("Use")
                        enabled: !codeState.used
                        onClicked: codeState.use()
                    }
                }
            }
        }
    }
}
