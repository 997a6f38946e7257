import QtQuick
import Vesk

// A top-level page that is not built yet: its label on the surface.
Rectangle {
    property string label

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: label

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.label
        color: Theme.onSurface
        font: Theme.headlineMedium
    }
}
