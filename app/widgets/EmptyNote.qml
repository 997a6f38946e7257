import QtQuick
import Vesk

// What a list page shows in place of an empty list: a title and a hint
// under it. The hint is one line of text, or (optionsHint) the line that
// points at the options button and its "add" option:
// "<optionsHint>⋯' and '+' buttons". Further children come under them.
Column {
    id: root

    property string title
    property string hint
    property string optionsHint

    spacing: 8

    component HintText: PlainText {
        anchors.verticalCenter: parent.verticalCenter
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }

    component HintIcon: Icon {
        anchors.verticalCenter: parent.verticalCenter
        size: 20
        color: Theme.onSurfaceVariant
    }

    PlainText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        font: Theme.headlineLarge
        color: Theme.onSurface
    }

    PlainText {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.hint.length > 0
        text: root.hint
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.optionsHint.length > 0

        HintText { text: root.optionsHint }
        HintIcon { name: "more_horiz" }
        HintText { text: qsTr("' and '") }
        HintIcon { name: "add" }
        HintText { text: qsTr("' buttons") }
    }
}
