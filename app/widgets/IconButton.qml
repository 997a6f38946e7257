import QtQuick
import QtQuick.Templates as T
import Vesk

// The standard icon button: a 24 px icon in a 40 px circle of state layers.
// Its tooltip text is also its accessible name.
T.Button {
    id: control

    property string iconName
    property string toolTip
    // "standard" (no container), "tonal" (filled, secondary container) or
    // "outlined" (a hairline ring).
    property string variant: "standard"
    property color iconColor: variant === "tonal" ? Theme.onSecondaryContainer : Theme.onSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    padding: 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: toolTip
    Accessible.onPressAction: activate()

    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    function activate() {
        if (enabled)
            clicked()
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            color: control.enabled ? control.iconColor
                                   : Theme.alpha(Theme.onSurface, Theme.disabledContentOpacity)
        }
    }

    background: Item {
        implicitWidth: 40
        implicitHeight: 40

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: control.variant !== "standard"
            color: control.variant !== "tonal" ? "transparent"
                 : control.enabled ? Theme.secondaryContainer
                 : Theme.alpha(Theme.onSurface, 0.12)
            border.width: control.variant === "outlined" ? 1 : 0
            border.color: control.enabled ? Theme.outline : Theme.alpha(Theme.onSurface, 0.12)
        }

        StateLayer {
            radius: width / 2
            color: control.iconColor
            visible: control.enabled
            hovered: control.hovered
            pressed: control.down
            focused: control.visualFocus
        }

        FocusRing {
            visible: control.visualFocus
            targetRadius: parent.width / 2
        }
    }

    M3ToolTip {
        text: control.toolTip
        visible: control.hovered && control.toolTip !== ""
    }
}
