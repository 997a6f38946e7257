import QtQuick
import QtQuick.Controls
import Vesk

// The public discovery page: the listed avatars as cards in centred rows,
// pulled down (or the "Refresh avatars" option) to load them again, in the
// service's order or shuffled.
Rectangle {
    id: page
    objectName: "discoveryScreen"

    readonly property real cardSize: 300
    readonly property real spacing: 16

    color: Theme.surface

    DiscoveryScreenState {
        id: screenState
        objectName: "discoveryState"
    }

    MaterialRefresh {
        id: refresher
        objectName: "discoveryRefresh"
        anchors.fill: parent
        loading: screenState.model.loading
        // The list is loaded each time the page is created, once it has
        // been shown.
        refreshOnFirstFrame: true
        onRefreshRequested: screenState.refresh()

        // At the page's right edge, beside the centred block of cards.
        ScrollBar {
            id: scrollBar
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        GridView {
            id: cards
            objectName: "discoveryScroller"

            readonly property real step: page.cardSize + page.spacing
            readonly property int perRow: Math.max(1, Math.floor((parent.width - page.spacing) / step))

            // Full rows are centred as a block; the cells of a shorter last
            // row are moved over so that it is centred on its own.
            x: Math.round((parent.width - (perRow * step - page.spacing)) / 2)
            width: perRow * step
            height: parent.height
            topMargin: page.spacing
            bottomMargin: page.spacing
            cellWidth: step
            cellHeight: step
            model: screenState.model
            cacheBuffer: step
            // No current item: a view keeps its current item alive even far
            // out of view, and cards take focus on their own.
            currentIndex: -1
            flickableDirection: Flickable.VerticalFlick

            ScrollBar.vertical: scrollBar

            delegate: Item {
                id: cell

                required property int index
                required property string name
                required property var avatarId
                required property string url

                readonly property int row: Math.floor(index / cards.perRow)
                readonly property int inRow: Math.min(cards.perRow, cards.count - row * cards.perRow)

                width: cards.cellWidth
                height: cards.cellHeight

                AvatarDiscoveryCard {
                    // The step is even, so the shift stays on whole pixels.
                    x: (cards.perRow - cell.inRow) * cards.step / 2
                    width: page.cardSize
                    height: page.cardSize
                    name: cell.name
                    avatarId: cell.avatarId
                    url: cell.url
                }
            }
        }
    }

    OptionsFloatingButton {
        objectName: "discoveryOptions"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16

        options: [
            Fab {
                objectName: "toggleShuffle"
                toolTip: qsTr("Toggle shuffle")
                circular: true
                containerColor: screenState.shuffle ? Theme.shuffleOn : Theme.shuffleOff
                contentColor: Theme.shuffleContent
                onClicked: screenState.shuffle = !screenState.shuffle

                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: "shuffle"
                        size: 32
                        color: Theme.shuffleContent
                    }
                }
            },
            Fab {
                objectName: "refreshAvatars"
                iconName: "refresh"
                toolTip: qsTr("Refresh avatars")
                circular: true
                onClicked: refresher.show()
            }
        ]
    }
}
