import QtQuick
import QtQuick.Controls
import Vesk

// The signed-in VRChat user's redeemed codes as avatar cards, reloaded when
// the page is shown or pulled down, and the sheet that redeems a new code.
// A card opens the code's publishing page.
Rectangle {
    id: page
    objectName: "uploadScreen"

    readonly property real cardSize: 400
    readonly property real spacing: 16
    readonly property var codes: VrcCodeState.model

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Upload")

    function openPublishPage(code) {
        const stack = RootStack.of(page)
        // By address, so that the page belongs to the stack and not to this
        // page, which the navigation may replace meanwhile.
        if (stack)
            stack.push(Pages.url("publish"), { code: code.code, createdWith: code })
    }

    UploadScreenState {
        id: formState
        objectName: "uploadState"
        onRedeemed: {
            codeField.text = ""
            VrcCodeState.reload()
            redeemSheet.close()
        }
    }

    // Shown without the scroller, so an empty page cannot be pulled; the
    // "Refresh" option still reloads it.
    Column {
        id: emptyNote
        objectName: "noCodes"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * page.spacing, implicitWidth)
        visible: page.codes.count === 0
        spacing: 8

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No codes!")
            font: Theme.headlineLarge
            color: Theme.onSurface
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            component HintText: Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                font: Theme.bodyLarge
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            HintText { text: qsTr("You can redeem them via the '") }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "more_horiz"; size: 20; color: Theme.onSurfaceVariant }
            HintText { text: qsTr("' and '") }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 20; color: Theme.onSurfaceVariant }
            HintText { text: qsTr("' buttons") }
        }

        Item { width: 1; height: 24 }

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Cant find your code?")
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("check your email junk/spam")
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    MaterialRefresh {
        id: refresher
        objectName: "uploadRefresh"
        anchors.fill: parent
        loading: page.codes.loading
        // The list is reloaded each time the page is created, once it has
        // been shown.
        refreshOnFirstFrame: true
        onRefreshRequested: VrcCodeState.reload()

        // At the page's right edge, beside the centred block of cards.
        ScrollBar {
            id: scrollBar
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        GridView {
            id: cards
            objectName: "codeScroller"

            readonly property real step: page.cardSize + page.spacing
            readonly property int perRow: Math.max(1, Math.floor((parent.width - page.spacing) / step))

            // The block of rows is centred; rows fill from the left.
            x: Math.max(page.spacing, Math.round((parent.width - (perRow * step - page.spacing)) / 2))
            width: perRow * step
            height: parent.height
            topMargin: page.spacing
            bottomMargin: page.spacing
            cellWidth: step
            cellHeight: step
            visible: page.codes.count > 0
            interactive: visible
            model: page.codes
            // Keeps a card's keyboard neighbours built, so Tab can reach them.
            cacheBuffer: step
            // No current item: a view keeps its current item alive even far
            // out of view, and cards take focus on their own.
            currentIndex: -1
            // Vertical even when the cards fit, so the list can always be
            // pulled down.
            flickableDirection: Flickable.VerticalFlick

            ScrollBar.vertical: scrollBar

            delegate: Item {
                id: cell

                required property int index
                required property string code
                required property bool used
                required property string avatarName
                required property var avatarId

                width: cards.cellWidth
                height: cards.cellHeight

                AvatarDiscoveryCard {
                    width: page.cardSize
                    height: page.cardSize
                    name: cell.avatarName
                    avatarId: cell.avatarId
                    code: ({ code: cell.code, used: cell.used, avatarName: cell.avatarName, avatarId: cell.avatarId })
                    onCodeActivated: code => page.openPublishPage(code)
                    onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(cell.index, GridView.Contain)
                }
            }
        }
    }

    OptionsFloatingButton {
        objectName: "uploadOptions"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16

        options: [
            Fab {
                objectName: "refreshCodes"
                iconName: "refresh"
                toolTip: qsTr("Refresh")
                circular: true
                onClicked: refresher.show()
            },
            Fab {
                objectName: "redeemCode"
                iconName: "add"
                toolTip: qsTr("Redeem code")
                circular: true
                onClicked: redeemSheet.open()
            }
        ]
    }

    BottomSheet {
        id: redeemSheet
        objectName: "redeemSheet"

        maxWidth: 600
        maxHeight: 150
        showDragHandle: false
        margin: 12
        onOpened: codeField.forceActiveFocus()

        Column {
            width: parent.width
            // Room for the field's floated label, which sits over its top
            // edge; the sheet's body clips.
            topPadding: 8
            spacing: 8

            M3TextField {
                id: codeField
                objectName: "redeemField"
                width: parent.width
                label: qsTr("Code")
                errorText: formState.errorText
                onAccepted: formState.redeem(text)
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                TextButton {
                    text: qsTr("Close")
                    onClicked: redeemSheet.close()
                }

                FilledButton {
                    text: qsTr("Redeem")
                    onClicked: formState.redeem(codeField.text)
                }
            }
        }
    }
}
