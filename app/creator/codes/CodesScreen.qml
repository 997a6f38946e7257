pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vesk

// The creator's listings with how many codes each has: a search bar that
// looks one code up, a limit on how many codes to fetch per listing, and
// per listing "New Code" and "View". Reloaded when shown, pulled, by the
// refresh button, a slider release, a limit typed, or a return from a page
// it opened.
Rectangle {
    id: page
    objectName: "codesScreen"

    readonly property real minCardWidth: 400
    readonly property real cardHeight: 96
    readonly property real spacing: 16
    readonly property real searchBarHeight: 56
    readonly property var listings: screenState.model

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Codes")

    function openCode(code, listingName, nameKnown) {
        const stack = RootStack.of(page) as StackView
        if (!stack)
            return
        const codePage = stack.push(Pages.url("lookupCode"),
                                    { code: code, listingName: listingName, nameKnown: nameKnown })
        if (codePage)
            codePage.closed.connect(screenState.refresh)
    }

    function openListing(row) {
        const stack = RootStack.of(page) as StackView
        if (!stack)
            return
        const listingPage = stack.push(Pages.url("avatarCodes"),
                                       { listing: page.listings.listingAt(row),
                                         limit: screenState.listingPageLimit() })
        if (listingPage)
            listingPage.closed.connect(screenState.refresh)
    }

    CodesScreenState {
        id: screenState
        objectName: "codesState"

        onCodeFound: (code, listingName, nameKnown) => page.openCode(code, listingName, nameKnown)
        onLookupFailed: lookupFailedSheet.open()
    }

    // Lies over the top of the page, over the list as it scrolls. Before
    // the list among the page's items, as it is on the screen: Tab follows
    // that order.
    Rectangle {
        id: searchBar
        z: 1
        objectName: "codeSearchBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: page.spacing
        height: page.searchBarHeight
        radius: height / 2
        color: Theme.surfaceContainerHigh

        Icon {
            id: searchIcon
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 24
            color: Theme.onSurfaceVariant
        }

        TextInput {
            id: searchInput
            objectName: "codeSearchField"
            anchors.left: searchIcon.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            font: Theme.bodyLarge
            color: Theme.onSurface
            selectionColor: Theme.primary
            selectedTextColor: Theme.onPrimary
            clip: true
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Code")
            Accessible.searchEdit: true
            onAccepted: screenState.lookup(text)

            Text {
                textFormat: Text.PlainText
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: searchInput.text.length === 0
                text: qsTr("Code")
                font: Theme.bodyLarge
                color: Theme.onSurfaceVariant
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            acceptedButtons: Qt.LeftButton
            // Presses on the text itself go to the text.
            onPressed: mouse => {
                searchInput.forceActiveFocus(Qt.MouseFocusReason)
                mouse.accepted = false
            }
        }
    }

    CardGrid {
        id: refresher
        objectName: "codesRefresh"
        gridName: "codeListingScroller"
        anchors.fill: parent
        displacement: 80
        // As many cards of at least minCardWidth as fit side by side,
        // sharing the width and centred; one narrower card when the page is
        // narrower than that.
        minCardWidth: page.minCardWidth
        cardHeight: page.cardHeight
        spacing: page.spacing
        // Under the search bar, which lies over the top of the page.
        topMargin: page.searchBarHeight + 2 * page.spacing
        scrollBarTopMargin: topMargin
        bottomMargin: page.spacing + 88
        model: page.listings
        loading: page.listings.loading
        refreshOnFirstFrame: true
        onRefreshRequested: screenState.refresh()

        // The limit while there are listings; without any, the note in
        // their place, inside the list so that an empty page is pulled to
        // refresh like a full one.
        headerContent: Column {
            width: refresher.view.width - 2 * page.spacing
            spacing: 8

            Item {
                width: parent.width
                height: Math.max(emptyNote.y + emptyNote.height,
                                 refresher.view.height - refresher.topMargin - refresher.bottomMargin)
                visible: page.listings.count === 0

                EmptyNote {
                    id: emptyNote
                    objectName: "noListings"
                    // In the middle of the page, under the search bar.
                    x: Math.round((parent.width - width) / 2)
                    y: Math.max(0, Math.round(refresher.view.height / 2 - height / 2 - refresher.topMargin))
                    width: Math.min(parent.width, implicitWidth)
                    title: qsTr("No avatars exist!")
                    hint: qsTr("Goto the avatar tab and create one")
                }
            }

            Row {
                width: parent.width
                spacing: 16
                visible: page.listings.count > 0

                M3TextField {
                    id: limitField
                    objectName: "limitField"
                    width: 96
                    label: qsTr("Limit")
                    text: screenState.limitText
                    Accessible.name: label
                    Component.onCompleted: input.horizontalAlignment = TextInput.AlignHCenter

                    Connections {
                        target: limitField.input
                        function onTextEdited() { screenState.typeLimit(limitField.text) }
                    }
                    // The field shows "∞" at the end of the range, and
                    // the slider's value, whatever was typed before.
                    Connections {
                        target: screenState
                        function onLimitChanged() {
                            if (limitField.text !== screenState.limitText)
                                limitField.text = screenState.limitText
                        }
                    }
                }

                Slider {
                    id: limitSlider
                    objectName: "limitSlider"
                    anchors.verticalCenter: limitField.verticalCenter
                    width: parent.width - limitField.width - parent.spacing
                    from: 1
                    to: 1000
                    value: screenState.limit
                    Accessible.name: qsTr("Limit")
                    onMoved: screenState.slide(value)
                    onPressedChanged: if (!pressed) screenState.refresh()
                    // Keys change the value without a press: the
                    // release of the key ends the change.
                    Keys.onReleased: event => {
                        if (!event.isAutoRepeat && [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down,
                                                    Qt.Key_Home, Qt.Key_End, Qt.Key_PageUp,
                                                    Qt.Key_PageDown].includes(event.key))
                            screenState.refresh()
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.outlineVariant
                visible: page.listings.count > 0
            }

            Item { width: 1; height: 8; visible: page.listings.count > 0 }
        }

        delegate: Item {
            id: cell

            required property int index
            required property var listingId
            required property string name
            required property var count

            width: refresher.view.cellWidth
            height: refresher.view.cellHeight

            Card {
                objectName: "codeListingCard"
                width: refresher.cardWidth
                height: page.cardHeight
                Accessible.role: Accessible.Grouping
                Accessible.name: cell.name

                Column {
                    anchors.left: parent.left
                    anchors.right: actions.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    PlainText {
                        width: parent.width
                        text: String(cell.count)
                        font: Theme.labelLarge
                        color: Theme.onSurfaceVariant
                    }

                    PlainText {
                        width: parent.width
                        text: cell.name
                        font: Theme.titleLarge
                        color: Theme.onSurface
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }

                Row {
                    id: actions
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    TextButton {
                        text: qsTr("New Code")
                        onClicked: screenState.newCode(cell.index)
                        onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
                    }

                    TextButton {
                        text: qsTr("View")
                        onClicked: page.openListing(cell.index)
                        onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
                    }
                }
            }
        }
    }

    Fab {
        objectName: "refreshCodes"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        iconName: "refresh"
        toolTip: qsTr("Refresh")
        onClicked: refresher.show()
    }

    BottomSheet {
        id: lookupFailedSheet
        objectName: "lookupFailedSheet"
        color: Theme.errorContainer.a > 0 ? Theme.errorContainer : Theme.error

        PlainText {
            width: parent ? parent.width : implicitWidth
            padding: 24
            text: qsTr("Failed to obtain code information")
            horizontalAlignment: Text.AlignHCenter
            font: Theme.bodyLarge
            color: Theme.onErrorContainer
        }
    }
}
