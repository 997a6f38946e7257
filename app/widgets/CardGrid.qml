import QtQuick
import QtQuick.Controls
import Vesk

// A list page's cards in rows, pulled down to refresh, with a scroll bar at
// the page's right edge. The piece itself is the MaterialRefresh (loading,
// refreshOnFirstFrame, refreshRequested, show()); `view` is the GridView.
//
// Two ways to lay the rows out:
//  - cardSize set: square cards of that size; as many per row as fit, the
//    rows centred as a block (no nearer the page's sides than sideMargin;
//    by default a card wider than the page overhangs both sides evenly).
//    A delegate that wants a shorter last row centred on its own moves its
//    card by rowShift(index).
//  - otherwise: cards of at least minCardWidth share the page's width (one
//    narrower card when the page is narrower than that). A card is
//    cardWidth wide, at most maxCardWidth; a delegate with a narrower card
//    than its slot centres it with slotShift.
//
// Over the cards, headerContent: an Item the page makes itself, not a
// component, so that a page with `pragma ComponentBehavior: Bound` can have
// one (Qt 6.4 creates a view's header in a context of its own, which a bound
// component refuses). It moves with the cards, in a holder of its size.
MaterialRefresh {
    id: root

    property alias view: cards
    property alias gridName: cards.objectName
    property alias model: cards.model
    property alias delegate: cards.delegate
    property Item headerContent
    property alias topMargin: cards.topMargin
    property alias bottomMargin: cards.bottomMargin
    property alias cacheBuffer: cards.cacheBuffer
    property alias reuseItems: cards.reuseItems
    readonly property alias count: cards.count

    property real spacing: 16
    property real cardSize: 0
    property real sideMargin: -Infinity
    property real minCardWidth: 0
    property real maxCardWidth: Infinity
    property real cardHeight: cardSize
    property int maxPerRow: 1 << 30
    // Leaves room over the list for a bar that lies over the page's top.
    property real scrollBarTopMargin: 0

    readonly property bool fixedSize: cardSize > 0
    readonly property int perRow: Math.min(maxPerRow, Math.max(1, fixedSize
        ? Math.floor((width - spacing) / (cardSize + spacing))
        : Math.floor((width - spacing) / (minCardWidth + spacing))))
    readonly property real slotWidth: fixedSize ? cardSize : Math.floor((width - spacing) / perRow - spacing)
    readonly property real cardWidth: Math.min(maxCardWidth, slotWidth)
    readonly property real slotShift: (slotWidth - cardWidth) / 2

    // The shift that centres the cards of a shorter last row; the step is
    // even, so it stays on whole pixels.
    function rowShift(index) {
        const row = Math.floor(index / perRow)
        const inRow = Math.min(perRow, cards.count - row * perRow)
        return (perRow - inRow) * cards.cellWidth / 2
    }

    // The holder is empty and filled from here: its lint cannot see this
    // file's ids inside a component. Runs as the view makes the holder,
    // before it places the first cards, so they start under the right size.
    function holdHeader() {
        const holder = cards.headerItem
        const content = root.headerContent
        if (!holder || !content)
            return
        content.parent = holder
        holder.width = Qt.binding(() => content.width)
        holder.height = Qt.binding(() => content.height)
    }

    onHeaderContentChanged: holdHeader()

    Component {
        id: headerHolder
        Item {}
    }

    ScrollBar {
        id: scrollBar
        anchors.top: parent.top
        anchors.topMargin: root.scrollBarTopMargin
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    GridView {
        id: cards

        x: root.fixedSize
           ? Math.max(root.sideMargin, Math.round((root.width - (root.perRow * cellWidth - root.spacing)) / 2))
           : 0
        width: root.fixedSize ? root.perRow * cellWidth : root.width
        height: root.height
        leftMargin: root.fixedSize ? 0 : root.spacing
        topMargin: root.spacing
        bottomMargin: root.spacing
        cellWidth: root.slotWidth + root.spacing
        cellHeight: root.cardHeight + root.spacing
        // Keeps a card's keyboard neighbours built, so Tab can reach them.
        cacheBuffer: cellHeight
        // No current item: a view keeps its current item alive even far out
        // of view, and cards take focus on their own.
        currentIndex: -1
        // Vertical even when the cards fit, so the list can always be pulled
        // down.
        flickableDirection: Flickable.VerticalFlick
        header: root.headerContent ? headerHolder : null
        onHeaderItemChanged: root.holdHeader()

        ScrollBar.vertical: scrollBar
    }
}
