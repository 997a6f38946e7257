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
        onRefreshFinished: d.settle()
    }

    QtObject {
        id: d

        // Resolvers of the refreshes the indicator waits for.
        property var waiting: []
        property bool firstFrameSeen: false

        function settle() {
            const resolvers = waiting
            waiting = []
            for (const resolve of resolvers)
                resolve()
        }
    }

    MaterialRefresh {
        id: refresher
        objectName: "discoveryRefresh"
        anchors.fill: parent
        refresh: () => new Promise(resolve => {
            d.waiting.push(resolve)
            screenState.startRefresh()
        })

        Flickable {
            id: scroller
            objectName: "discoveryScroller"
            anchors.fill: parent
            contentWidth: width
            contentHeight: cards.height + 2 * page.spacing
            flickableDirection: Flickable.VerticalFlick

            ScrollBar.vertical: ScrollBar {}

            Item {
                id: cards

                readonly property real step: page.cardSize + page.spacing
                readonly property int perRow: Math.max(1, Math.floor((scroller.width - 2 * page.spacing + page.spacing) / step))
                readonly property int count: repeater.count
                readonly property int rows: Math.ceil(count / perRow)

                y: page.spacing
                width: scroller.width
                height: rows > 0 ? rows * step - page.spacing : 0

                Repeater {
                    id: repeater
                    model: screenState.avatars

                    // Placed by hand rather than by Flow, so that every row,
                    // the last one included, is centred on its own.
                    AvatarDiscoveryCard {
                        required property var modelData
                        required property int index

                        readonly property int row: Math.floor(index / cards.perRow)
                        readonly property int column: index % cards.perRow
                        readonly property int inRow: Math.min(cards.perRow, cards.count - row * cards.perRow)

                        // Whole pixels keep the edges sharp.
                        x: Math.round((cards.width - (inRow * cards.step - page.spacing)) / 2) + column * cards.step
                        y: row * cards.step
                        width: page.cardSize
                        height: page.cardSize
                        name: modelData.name
                        avatarId: modelData.avatarId
                        url: modelData.url
                    }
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
                containerColor: screenState.shuffle ? "#4CAF50" : "#F44336"
                contentColor: "white"
                onClicked: screenState.shuffle = !screenState.shuffle

                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: "shuffle"
                        size: 32
                        color: "white"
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

    // The list is loaded each time the page is created, once it has been
    // shown: the indicator starts right after the first frame with the page.
    // (afterAnimating comes on this thread; frameSwapped may come on the
    // render thread.)
    Connections {
        target: page.Window.window
        enabled: !d.firstFrameSeen
        function onAfterAnimating() {
            d.firstFrameSeen = true
            Qt.callLater(refresher.show)
        }
    }
}
