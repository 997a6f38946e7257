import QtQuick
import Vesk

// Rounds the corners of square-clipped content on the software renderer,
// which cannot mask: each corner outside its arc is painted as what lies
// around the content, `color` under the rectangles of the content's
// `shadow`. Lies over the content, with its size; a renderer that masks
// does not need it, and it hides itself there.
Item {
    id: root

    property real radius: 0
    property color color: Theme.surface
    property Item shadow: null

    visible: GraphicsInfo.api === GraphicsInfo.Software

    CornerCover {
        objectName: "topLeftCorner"
        corner: Qt.TopLeftCorner
        width: Math.min(root.radius, root.width / 2)
        height: Math.min(root.radius, root.height / 2)
        radius: width
        color: root.color
        shadow: root.shadow
    }

    CornerCover {
        objectName: "topRightCorner"
        corner: Qt.TopRightCorner
        x: root.width - width
        width: Math.min(root.radius, root.width / 2)
        height: Math.min(root.radius, root.height / 2)
        radius: width
        color: root.color
        shadow: root.shadow
    }

    CornerCover {
        objectName: "bottomLeftCorner"
        corner: Qt.BottomLeftCorner
        y: root.height - height
        width: Math.min(root.radius, root.width / 2)
        height: Math.min(root.radius, root.height / 2)
        radius: width
        color: root.color
        shadow: root.shadow
    }

    CornerCover {
        objectName: "bottomRightCorner"
        corner: Qt.BottomRightCorner
        x: root.width - width
        y: root.height - height
        width: Math.min(root.radius, root.width / 2)
        height: Math.min(root.radius, root.height / 2)
        radius: width
        color: root.color
        shadow: root.shadow
    }
}
