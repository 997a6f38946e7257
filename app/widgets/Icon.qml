import QtQuick
import QtQuick.Controls.impl as Impl
import Vesk

// A Material icon by name, drawn in one colour. The SVGs live in
// assets/icons/; the colour is applied to the rasterised image on the CPU,
// so it works on every scene graph backend, the software one included.
Item {
    id: icon

    property string name
    property real size: 24
    property color color: Theme.onSurface
    readonly property alias status: image.status

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Impl.IconImage {
        id: image

        anchors.fill: parent
        color: icon.color
        source: icon.name ? Qt.resolvedUrl("../assets/icons/" + icon.name + ".svg") : ""
        sourceSize.width: icon.size
        sourceSize.height: icon.size
        fillMode: Image.PreserveAspectFit
    }
}
