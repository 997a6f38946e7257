import QtQuick
import QtQuick.Templates as T
import Vesk

// The standard icon button: a 24 px icon in a 40 px circle of state layers.
// Its tooltip text is also its accessible name.
T.Button {
    id: control

    property string iconName
    property string toolTip
    property color iconColor: Theme.onSurfaceVariant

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
