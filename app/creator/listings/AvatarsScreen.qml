import QtQuick
import QtQuick.Controls
import Vesk

// The signed-in creator's avatar listings as cards, reloaded when the page
// is shown or pulled down. A card opens the listing's edit page; the
// options create a new listing or reload the list.
Rectangle {
    id: page
    objectName: "avatarsScreen"

    readonly property real minCardWidth: 500
    readonly property real cardHeight: 132
    readonly property real spacing: 16
    readonly property var listings: screenState.model

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Avatars")

    function openEditPage(avatarId) {
        const stack = RootStack.of(page)
        if (!stack)
            return
        // By address, so that the page belongs to the stack and not to this
        // page. A save reloads the list with the indicator shown.
        const editPage = stack.push(Qt.resolvedUrl("AvatarEditScreen.qml"),
                                    { listings: page.listings, avatarId: avatarId })
        if (editPage)
            editPage.avatarSaved.connect(refresher.show)
    }

    AvatarsScreenState {
        id: screenState
        objectName: "avatarsState"
    }

    // Shown without the scroller, so an empty page cannot be pulled; the
    // "Refresh" option still reloads it.
    Column {
        id: emptyNote
        objectName: "noAvatars"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * page.spacing, implicitWidth)
        visible: page.listings.count === 0
        spacing: 8

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No avatars!")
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

            HintText { text: qsTr("Create a avatar record via the '") }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "more_horiz"; size: 20; color: Theme.onSurfaceVariant }
            HintText { text: qsTr("' and '") }
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 20; color: Theme.onSurfaceVariant }
            HintText { text: qsTr("' buttons") }
        }
    }

    MaterialRefresh {
        id: refresher
        objectName: "avatarsRefresh"
        anchors.fill: parent
        loading: page.listings.loading
        // The list is reloaded each time the page is created, once it has
        // been shown.
        refreshOnFirstFrame: true
        onRefreshRequested: screenState.reload()

        ScrollBar {
            id: scrollBar
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        GridView {
            id: cards
            objectName: "avatarScroller"

            // As many cards of at least minCardWidth as fit side by side,
            // sharing the width; one card narrower than that when the page
            // is.
            readonly property int perRow: Math.max(1, Math.floor((width - page.spacing) / (page.minCardWidth + page.spacing)))
            readonly property real cardWidth: Math.floor((width - page.spacing) / perRow - page.spacing)

            anchors.fill: parent
            leftMargin: page.spacing
            topMargin: page.spacing
            // The last card can be scrolled clear of the options button.
            bottomMargin: page.spacing + 88
            cellWidth: cardWidth + page.spacing
            cellHeight: page.cardHeight + page.spacing
            visible: page.listings.count > 0
            interactive: visible
            model: page.listings
            // Keeps a card's keyboard neighbours built, so Tab can reach them.
            cacheBuffer: cellHeight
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
                required property var avatarId
                required property string name

                width: cards.cellWidth
                height: cards.cellHeight

                Card {
                    objectName: "avatarCard"
                    width: cards.cardWidth
                    height: page.cardHeight
                    Accessible.role: Accessible.Grouping
                    Accessible.name: cell.name

                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 4

                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: qsTr("Id: ") + cell.avatarId
                            font: Theme.labelLarge
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: cell.name
                            font: Theme.titleLarge
                            color: Theme.onSurface
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    TextButton {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        text: qsTr("Edit")
                        onClicked: page.openEditPage(cell.avatarId)
                        onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(cell.index, GridView.Contain)
                    }
                }
            }
        }
    }

    OptionsFloatingButton {
        objectName: "avatarsOptions"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16

        options: [
            Fab {
                objectName: "refreshAvatars"
                iconName: "refresh"
                toolTip: qsTr("Refresh")
                circular: true
                onClicked: refresher.show()
            },
            Fab {
                objectName: "createAvatar"
                iconName: "add"
                toolTip: qsTr("Create avatar")
                circular: true
                onClicked: createDialog.open()
            }
        ]
    }

    M3Dialog {
        id: createDialog
        objectName: "createAvatarDialog"
        title: qsTr("Create New Avatar?")
        text: qsTr("Do you wish to create a new avatar record for the service?")

        actions: [
            TextButton {
                text: qsTr("Yes")
                onClicked: {
                    createDialog.accept()
                    screenState.createAvatar()
                }
            },
            TextButton {
                text: qsTr("No")
                onClicked: createDialog.reject()
            }
        ]
    }
}
