import QtQuick
import QtQuick.Layouts
import Vesk

// The error surface of the window: Material's snackbar at the bottom centre,
// showing ErrorSurface's messages one at a time. Each stays `duration`
// milliseconds (longer while the pointer rests on it) or until dismissed.
Rectangle {
    id: bar
    objectName: "errorSnackbar"

    property int duration: 6000
    readonly property string message: ErrorSurface.message

    // As wide as the place that holds it gives.
    height: content.implicitHeight + 8
    radius: Theme.cornerExtraSmall
    color: Theme.inverseSurface
    z: 90
    visible: opacity > 0
    // Bound once built: a bar built for its first message fades in too.
    opacity: 0
    Component.onCompleted: opacity = Qt.binding(() => message !== "" ? 1 : 0)

    Behavior on opacity { NumberAnimation { duration: Theme.shortDuration * 1.5 } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Shadow {
        anchors.fill: parent
        radius: bar.radius
        level: 3
        z: -1
    }

    Timer {
        id: timer
        interval: bar.duration
        running: bar.message !== "" && !hover.hovered
        onTriggered: ErrorSurface.dismiss()
    }

    // A new message gets its full time even when it follows another at once.
    onMessageChanged: if (message !== "") timer.restart()

    HoverHandler { id: hover }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        spacing: 8

        PlainText {
            objectName: "errorSnackbarText"
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            text: bar.message
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.bodyMedium
            color: Theme.onInverseSurface
            Accessible.ignored: true
        }

        IconButton {
            objectName: "errorSnackbarDismiss"
            iconName: "close"
            iconColor: Theme.onInverseSurface
            toolTip: qsTr("Dismiss")
            onClicked: ErrorSurface.dismiss()
        }
    }
}
