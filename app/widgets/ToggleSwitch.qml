import QtQuick
import QtQuick.Controls
import Vesk

// The application's on/off switch: Qt's Material switch with an indicator of
// our own. The style lifts its handle with a shader effect, which the
// software renderer cannot draw, so the handle vanished and left a bare
// track; this one draws the same on both renderers.
Switch {
    id: control

    // Built with the control: its ids tie it to the rest of it.
    indicator: Item { // qmllint disable deferred-property-id
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 38
        implicitHeight: 32
        opacity: control.enabled ? 1 : Theme.disabledContentOpacity

        Rectangle {
            width: parent.width
            height: 14
            radius: height / 2
            y: (parent.height - height) / 2
            color: control.checked ? Theme.alpha(Theme.primary, 0.5) : Theme.alpha(Theme.onSurface, 0.38)
        }

        Item {
            id: handle
            x: Math.max(0, Math.min(parent.width - width, control.visualPosition * parent.width - width / 2))
            y: (parent.height - height) / 2
            width: 20
            height: 20

            Behavior on x {
                enabled: !control.pressed
                SmoothedAnimation { duration: 300 }
            }

            // The press and focus halo around the handle.
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 36
                radius: width / 2
                color: control.checked ? Theme.primary : Theme.onSurface
                opacity: control.pressed ? Theme.pressedOpacity
                       : control.visualFocus ? Theme.focusOpacity
                       : control.hovered ? Theme.hoverOpacity : 0
            }

            Shadow {
                anchors.fill: parent
                radius: width / 2
                level: 1
            }

            Rectangle {
                objectName: "switchHandle"
                anchors.fill: parent
                radius: width / 2
                color: control.checked ? Theme.primary : (Theme.dark ? Theme.outline : Theme.surfaceBright)
                border.width: control.checked ? 0 : 1
                border.color: Theme.outlineVariant
            }
        }
    }
}
