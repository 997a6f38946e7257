import QtQuick
import QtQuick.Window
import Vesk

// An avatar's thumbnail from the CDN, always in a 4:3 box: a spinner while it
// loads, an outlined image-not-supported sign when it cannot be loaded, then
// the image. Given a box of another shape (a square card), the image covers it.
// A fresh thumbnail carries the current time in its address, so it bypasses
// every cached copy.
Item {
    id: root

    property real avatarId: -1
    property bool fresh: false
    // False where the image on the server may just have changed: the
    // window's memory of an earlier copy is not used then.
    property bool cached: true

    readonly property real aspectRatio: 4 / 3
    readonly property alias status: image.status
    readonly property alias source: image.source

    implicitWidth: 400
    implicitHeight: width / aspectRatio

    Accessible.role: Accessible.Graphic
    Accessible.ignored: true

    Image {
        id: image
        objectName: "thumbnail"

        anchors.fill: parent
        // Computed once: a fresh address must not change while it loads.
        source: root.avatarId >= 0 ? ThumbnailAddress.avatar(root.avatarId, root.fresh) : ""
        // Decoded at the size shown (thumbnails are far larger than a card);
        // one side is enough, the other follows the image's own shape.
        sourceSize.height: Math.ceil(Math.max(root.height, root.width / root.aspectRatio) * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: root.cached
        visible: status === Image.Ready
    }

    CircularProgress {
        objectName: "thumbnailProgress"
        anchors.centerIn: parent
        width: Math.min(48, parent.width / 3)
        height: width
        visible: image.status === Image.Loading || image.status === Image.Null
        Accessible.ignored: true
    }

    Icon {
        objectName: "thumbnailUnavailable"
        anchors.centerIn: parent
        name: "image_not_supported_outlined"
        size: Math.max(24, Math.min(64, parent.height / 4))
        color: Theme.onSurfaceVariant
        visible: image.status === Image.Error
    }
}
