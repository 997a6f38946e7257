pragma ComponentBehavior: Bound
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
    readonly property real cardHeight: 136

    signal closed()

    title: codesState.name + qsTr("'s Codes")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    StackView.onRemoved: page.closed()

    function openCode(row) {
        const stack = RootStack.of(page) as StackView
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

    CardGrid {
        id: refresher
        objectName: "avatarCodesRefresh"
        gridName: "codeScroller"
        anchors.fill: parent
        // One column of cards at most 500 wide, centred.
        maxPerRow: 1
        maxCardWidth: 500
        cardHeight: page.cardHeight
        // The cells hold the spacing under each card.
        bottomMargin: 88
        model: page.codes
        // Cards are all alike: a little ahead is built, never the list.
        cacheBuffer: page.cardHeight * 2
        reuseItems: true
        loading: page.codes.loading
        refreshOnFirstFrame: true
        onRefreshRequested: codesState.refresh()

        // "Reset all codes" over the codes; without any, the note in their
        // place, inside the list so that an empty page is pulled to refresh
        // like a full one.
        headerContent: Item {
            width: refresher.slotWidth
            height: page.codes.count > 0
                    ? resetAll.height + 16
                    : Math.max(emptyNote.y + emptyNote.height,
                               refresher.view.height - refresher.topMargin - refresher.bottomMargin)

            FilledButton {
                id: resetAll
                objectName: "resetAllCodes"
                width: parent.width
                visible: page.codes.count > 0
                text: qsTr("Reset all codes")
                enabled: !codesState.resettingAll
                onClicked: codesState.resetAll()
            }

            EmptyNote {
                id: emptyNote
                objectName: "noCodes"
                // In the middle of the page.
                x: Math.round((parent.width - width) / 2)
                y: Math.max(0, Math.round(refresher.view.height / 2 - height / 2 - refresher.topMargin))
                width: Math.min(parent.width, implicitWidth)
                visible: page.codes.count === 0
                title: qsTr("No generated codes!")
                hint: qsTr("Go generate some on the previous page")
            }
        }

        delegate: Item {
            id: cell

            required property int index
            required property string code
            required property string created
            required property bool used

            width: refresher.view.cellWidth
            height: refresher.view.cellHeight

            Card {
                objectName: "codeCard"
                x: refresher.slotShift
                width: refresher.cardWidth
                height: page.cardHeight
                Accessible.role: Accessible.Grouping
                Accessible.name: cell.code

                PlainText {
                    id: createdText
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    text: cell.created
                    font: Theme.labelLarge
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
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
                        onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
                    }

                    PlainText {
                        anchors.centerIn: parent
                        text: cell.used ? qsTr("Used") : qsTr("Unused")
                        font: Theme.titleMedium
                        color: cell.used ? Theme.used : Theme.unused
                    }

                    TextButton {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("View")
                        onClicked: page.openCode(cell.index)
                        onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
                    }
                }

                PlainText {
                    anchors.top: stateRow.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    text: cell.code
                    font: Theme.titleLarge
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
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
