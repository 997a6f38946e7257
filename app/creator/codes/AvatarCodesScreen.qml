import QtQuick
import QtQuick.Controls
import Vesk

// The codes of one listing, newest first as the service lists them: "Reset
// all codes", and per code its creation time, whether it is used, "Reset"
// and "View". Reloaded when shown, pulled, by the refresh button, after a
// reset and on a return from a code's page. Leaving it tells the codes
// page (closed).
TitledPage {
    id: page
    objectName: "avatarCodesScreen"

    // The listing as the codes page holds it, and the limit of its refreshes.
    property var listing
    property int limit: 50

    readonly property var codes: codesState.model
    readonly property real cardWidth: Math.min(500, width - 2 * 16)
    readonly property real cardHeight: 136

    signal closed()

    title: codesState.name + qsTr("'s Codes")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    StackView.onRemoved: page.closed()

    function openCode(row) {
        const stack = RootStack.of(page)
        if (!stack)
            return
        const codePage = stack.push(Pages.url("lookupCode"),
                                    { code: page.codes.codeAt(row), listingName: codesState.name,
                                      nameKnown: true, source: page.codes })
        if (codePage)
            codePage.closed.connect(codesState.refresh)
    }

    AvatarCodesState {
        id: codesState
        objectName: "avatarCodesState"
        listing: page.listing
        limit: page.limit
        onRefreshWanted: refresh()
    }

    MaterialRefresh {
        id: refresher
        objectName: "avatarCodesRefresh"
        anchors.fill: parent
        loading: page.codes.loading
        refreshOnFirstFrame: true
        onRefreshRequested: codesState.refresh()

        ScrollBar {
            id: scrollBar
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        ListView {
            id: cards
            objectName: "codeScroller"

            anchors.fill: parent
            topMargin: 16
            bottomMargin: 16 + 88
            spacing: 16
            model: page.codes
            // Cards are all alike: a little ahead is built, never the list.
            cacheBuffer: page.cardHeight * 2
            currentIndex: -1
            reuseItems: true
            flickableDirection: Flickable.VerticalFlick

            ScrollBar.vertical: scrollBar

            // "Reset all codes" over the codes; without any, the note in
            // their place, inside the list so that an empty page is pulled
            // to refresh like a full one.
            header: Item {
                width: cards.width
                height: page.codes.count > 0
                        ? resetAll.height + 16
                        : Math.max(emptyNote.y + emptyNote.height,
                                   cards.height - cards.topMargin - cards.bottomMargin)

                FilledButton {
                    id: resetAll
                    objectName: "resetAllCodes"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 32
                    visible: page.codes.count > 0
                    text: qsTr("Reset all codes")
                    enabled: !codesState.resettingAll
                    onClicked: codesState.resetAll()
                }

                Column {
                    id: emptyNote
                    objectName: "noCodes"
                    // In the middle of the page.
                    x: Math.round((parent.width - width) / 2)
                    y: Math.max(0, Math.round(cards.height / 2 - height / 2 - cards.topMargin))
                    width: Math.min(parent.width - 32, implicitWidth)
                    visible: page.codes.count === 0
                    spacing: 8

                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("No generated codes!")
                        font: Theme.headlineLarge
                        color: Theme.onSurface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Go generate some on the previous page")
                        font: Theme.bodyLarge
                        color: Theme.onSurfaceVariant
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            delegate: Item {
                id: cell

                required property int index
                required property string code
                required property string created
                required property bool used

                width: cards.width
                height: page.cardHeight

                Card {
                    objectName: "codeCard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: page.cardWidth
                    height: page.cardHeight
                    Accessible.role: Accessible.Grouping
                    Accessible.name: cell.code

                    Text {
                        id: createdText
                        textFormat: Text.PlainText
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        text: cell.created
                        font: Theme.labelLarge
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Item {
                        id: stateRow
                        anchors.top: createdText.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        height: 48

                        TextButton {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Reset")
                            enabled: cell.used
                            onClicked: codesState.resetCode(cell.index)
                            onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(cell.index, ListView.Contain)
                        }

                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: cell.used ? qsTr("Used") : qsTr("Unused")
                            font: Theme.titleMedium
                            color: cell.used ? Theme.used : Theme.unused
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        TextButton {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("View")
                            onClicked: page.openCode(cell.index)
                            onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(cell.index, ListView.Contain)
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.top: stateRow.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        text: cell.code
                        font: Theme.titleLarge
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }

    Fab {
        objectName: "refreshListingCodes"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        iconName: "refresh"
        toolTip: qsTr("Refresh")
        onClicked: refresher.show()
    }
}
