import QtQuick
import QtQuick.Templates as T
import Vesk

// A basic Material 3 dialog: a headline, a supporting text, optional
// content below it and a row of action buttons at the end, on a 28 px
// rounded container over a scrim. Escape or a press outside rejects it.
//
//   M3Dialog {
//       title: "Create New Avatar?"; text: "..."
//       actions: [
//           TextButton { text: "Cancel"; onClicked: dialog.reject() },
//           TextButton { text: "Create"; onClicked: dialog.accept() }
//       ]
//   }
T.Dialog {
    id: dialog

    property string text
    property list<Item> actions

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    width: Math.max(280, Math.min(560, implicitWidth, parent ? parent.width - 48 : 560))
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 24
    topPadding: title !== "" ? 16 : 24
    bottomPadding: 0
    spacing: 0

    T.Overlay.modal: Rectangle { color: Theme.alpha(Theme.scrim, 0.32) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.9; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        radius: Theme.cornerExtraLarge
        color: Theme.surfaceContainerHigh
    }

    header: Item {
        visible: dialog.title !== ""
        implicitWidth: visible ? headline.implicitWidth : 0
        implicitHeight: visible ? headline.implicitHeight : 0

        PlainText {
            id: headline
            width: parent.width
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            text: dialog.title
            font: Theme.headlineSmall
            color: Theme.onSurface
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
        }
    }

    contentItem: Column {
        spacing: 16

        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: dialog.text !== ""
            text: dialog.text
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    footer: Item {
        visible: dialog.actions.length > 0
        implicitWidth: actionRow.implicitWidth + 48
        implicitHeight: actionRow.implicitHeight + 24 + 24

        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            // Qt 6.4's tools cannot match one list type with the other.
            children: dialog.actions // qmllint disable type
        }
    }
}
