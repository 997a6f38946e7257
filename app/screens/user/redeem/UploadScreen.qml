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
    readonly property var codes: VrcCodeState.codes

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: "Upload"

    function openPublishPage(code) {
        const stack = RootStack.of(page)
        // By address, so that the page belongs to the stack and not to this
        // page, which the navigation may replace meanwhile.
        if (stack)
            stack.push(Qt.resolvedUrl("PublishScreen.qml"), { code: code.code, createdWith: code })
    }

    UploadScreenState {
        id: formState
        objectName: "uploadState"
        onRedeemed: {
            codeField.text = ""
            refresher.show()
            redeemSheet.close()
        }
    }

    QtObject {
        id: d

        // Resolvers of the reloads the indicator waits for.
        property var waiting: []
        property bool firstFrameSeen: false

        function settle() {
            const resolvers = waiting
            waiting = []
            for (const resolve of resolvers)
                resolve()
        }
    }

    Connections {
        target: VrcCodeState
        function onReloadFinished() { d.settle() }
    }

    // Shown without the scroller, so an empty page cannot be pulled; the
    // "Refresh" option still reloads it.
    Column {
        id: emptyNote
        objectName: "noCodes"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * page.spacing, implicitWidth)
        visible: page.codes.length === 0
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No codes!"
            font: Theme.headlineLarge
            color: Theme.onSurface
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            component HintText: Text {
                anchors.verticalCenter: parent.verticalCenter
                font: Theme.bodyLarge
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            HintText { text: "You can redeem them via the '" }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "more_horiz"; size: 20; color: Theme.onSurfaceVariant }
            HintText { text: "' and '" }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 20; color: Theme.onSurfaceVariant }
            HintText { text: "' buttons" }
        }

        Item { width: 1; height: 24 }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cant find your code?"
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "check your email junk/spam"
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
        refresh: () => new Promise(resolve => {
            d.waiting.push(resolve)
            VrcCodeState.reload()
        })

        Flickable {
            id: scroller
            objectName: "codeScroller"
            anchors.fill: parent
            visible: page.codes.length > 0
            interactive: visible
            contentWidth: width
            contentHeight: cards.height + 2 * page.spacing
            // Vertical even when the cards fit, so the list can always be
            // pulled down.
            flickableDirection: Flickable.VerticalFlick

            ScrollBar.vertical: ScrollBar {}

            // Scrolls just enough to show a card the keyboard moved to.
            function reveal(card) {
                const top = cards.y + card.y - page.spacing
                const bottom = cards.y + card.y + card.height + page.spacing
                if (top < contentY)
                    contentY = Math.max(0, top)
                else if (bottom > contentY + height)
                    contentY = Math.min(contentHeight - height, bottom - height)
            }

            Flow {
                id: cards
                objectName: "codeCards"

                readonly property real step: page.cardSize + page.spacing
                readonly property int perRow: Math.max(1, Math.floor((scroller.width - page.spacing) / step))

                // The block of rows is centred; rows fill from the left.
                x: Math.max(page.spacing, Math.round((scroller.width - (perRow * step - page.spacing)) / 2))
                y: page.spacing
                width: perRow * step - page.spacing
                spacing: page.spacing

                Repeater {
                    model: page.codes

                    AvatarDiscoveryCard {
                        required property var modelData

                        width: page.cardSize
                        height: page.cardSize
                        name: modelData.avatarName
                        avatarId: modelData.avatarId
                        code: modelData
                        onCodeActivated: code => page.openPublishPage(code)
                        onActiveFocusChanged: if (activeFocus) scroller.reveal(this)
                    }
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
                toolTip: "Refresh"
                circular: true
                enabled: refresher !== null
                onClicked: refresher.show()
            },
            Fab {
                objectName: "redeemCode"
                iconName: "add"
                toolTip: "Redeem code"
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
            spacing: 8

            M3TextField {
                id: codeField
                objectName: "redeemField"
                width: parent.width
                label: "Code"
                errorText: formState.errorText
                onAccepted: formState.redeem(text)
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                TextButton {
                    text: "Close"
                    onClicked: redeemSheet.close()
                }

                FilledButton {
                    text: "Redeem"
                    onClicked: formState.redeem(codeField.text)
                }
            }
        }
    }

    // The list is reloaded each time the page is created, once it has been
    // shown: the indicator starts right after the first frame with the page.
    Connections {
        target: page.Window.window
        enabled: !d.firstFrameSeen
        function onAfterAnimating() {
            d.firstFrameSeen = true
            Qt.callLater(refresher.show)
        }
    }
}
