import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vesk

// A page opened on top of the root page stack: a top bar with the usual back
// control and the title, then the content. Pages that are also shown inside
// another page's body turn the bar off with showTitleBar.
T.Page {
    id: page

    property bool showTitleBar: true
    // Shrinks a long title to fit the bar instead of cutting it short.
    property bool fitTitle: false

    focus: true
    Keys.onEscapePressed: event => {
        event.accepted = page.canGoBack
        page.back()
    }

    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0

    function back() {
        const view = page.StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    background: Rectangle { color: Theme.surface }

    header: Rectangle {
        visible: page.showTitleBar
        implicitHeight: 64
        color: Theme.surface

        IconButton {
            id: backButton
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: page.canGoBack
            iconName: "arrow_back"
            iconColor: Theme.onSurface
            toolTip: qsTr("Back")
            onClicked: page.back()
        }

        PlainText {
            anchors.left: backButton.visible ? backButton.right : parent.left
            anchors.leftMargin: backButton.visible ? 12 : 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            font: Theme.titleLarge
            color: Theme.onSurface
            elide: page.fitTitle ? Text.ElideNone : Text.ElideRight
            fontSizeMode: page.fitTitle ? Text.HorizontalFit : Text.FixedSize
            minimumPixelSize: 8
            Accessible.role: Accessible.Heading
        }
    }
}
