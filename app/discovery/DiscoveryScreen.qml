// The delegates read this file's ids and take their model data only as
// required properties.
pragma ComponentBehavior: Bound

import QtQuick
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

    CardGrid {
        id: refresher
        objectName: "discoveryRefresh"
        gridName: "discoveryScroller"
        anchors.fill: parent
        cardSize: page.cardSize
        spacing: page.spacing
        model: screenState.model
        // The list model's base is a template, which Qt 6.4's type
        // registration cannot follow to ListModel and its loading flag.
        loading: screenState.model.loading // qmllint disable type
        // The list is loaded each time the page is created, once it has
        // been shown.
        refreshOnFirstFrame: true
        onRefreshRequested: screenState.refresh()

        delegate: Item {
            id: cell

            required property int index
            required property string name
            required property var avatarId
            required property string url

            width: refresher.view.cellWidth
            height: refresher.view.cellHeight

            AvatarDiscoveryCard {
                // A shorter last row is centred on its own.
                x: refresher.rowShift(cell.index)
                width: page.cardSize
                height: page.cardSize
                name: cell.name
                avatarId: cell.avatarId
                url: cell.url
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
