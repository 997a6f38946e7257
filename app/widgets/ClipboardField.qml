import QtQuick
import Vesk

// A read-only outlined field that shows `text` under `label` and copies
// `value` (which may differ from what is shown) when clicked or when Enter
// or Space is pressed on it, then tells the user so in a bottom sheet that
// leaves the page undimmed.
Item {
    id: root

    property string value
    property string text
    property string label

    signal copied()

    implicitWidth: display.implicitWidth
    implicitHeight: display.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: qsTr("Copy to clipboard")
    Accessible.onPressAction: copy()

    Keys.onReturnPressed: copy()
    Keys.onEnterPressed: copy()
    Keys.onSpacePressed: copy()

    function copy() {
        Clipboard.setText(value)
        copiedSheet.open()
        copied()
    }

    M3TextField {
        id: display

        width: root.width
        label: root.label
        text: root.text
        readOnly: true
        focusable: false
        highlighted: root.activeFocus
        trailingIconName: "content_copy"
    }

    MouseArea {
        anchors.fill: display
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.forceActiveFocus(Qt.MouseFocusReason)
            root.copy()
        }
    }

    BottomSheet {
        id: copiedSheet

        dim: false

        PlainText {
            width: parent.width
            text: qsTr("Copied to clipboard")
            font: Theme.bodyLarge
            color: Theme.onSurface
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
