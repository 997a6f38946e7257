import QtQuick
import Vesk

// The quick-upload page of one code, opened by a link.
Rectangle {
    id: screen
    objectName: "linkUploadScreen"

    property string code

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: "Quick upload"

    Text {
        anchors.centerIn: parent
        text: screen.code
        color: Theme.onSurface
        font: Theme.titleLarge
    }
}
