// The delegates read this file's ids and take their model data only as
// required properties.
pragma ComponentBehavior: Bound

import QtQuick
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
    EmptyNote {
        id: emptyNote
        objectName: "noCodes"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * page.spacing, implicitWidth)
        visible: page.codes.count === 0
        title: qsTr("No codes!")
        optionsHint: qsTr("You can redeem them via the '")

        Item { width: 1; height: 24 }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Cant find your code?")
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("check your email junk/spam")
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
    }

    CardGrid {
        id: refresher
        objectName: "uploadRefresh"
        gridName: "codeScroller"
        anchors.fill: parent
        cardSize: page.cardSize
        spacing: page.spacing
        // The block of rows is centred; rows fill from the left.
        sideMargin: page.spacing
        view.visible: page.codes.count > 0
        view.interactive: view.visible
        model: page.codes
        loading: page.codes.loading
        // The list is reloaded each time the page is created, once it has
        // been shown.
        refreshOnFirstFrame: true
        onRefreshRequested: VrcCodeState.reload()

        delegate: Item {
            id: cell

            required property int index
            required property string code
            required property bool used
            required property string avatarName
            required property var avatarId

            width: refresher.view.cellWidth
            height: refresher.view.cellHeight

            AvatarDiscoveryCard {
                width: page.cardSize
                height: page.cardSize
                name: cell.avatarName
                avatarId: cell.avatarId
                code: ({ code: cell.code, used: cell.used, avatarName: cell.avatarName, avatarId: cell.avatarId })
                onCodeActivated: code => page.openPublishPage(code)
                onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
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
