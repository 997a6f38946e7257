import QtQuick
import QtQuick.Templates as T
import Vesk

// The floating action button: 56 px (or 40 px when small) primary-container
// square with rounded corners, or a circle. Its tooltip text is also its
// accessible name.
T.Button {
    id: control

    property string iconName
    property string toolTip
    property bool small: false
    property bool circular: false
    property color containerColor: Theme.primaryContainer
    property color contentColor: Theme.onPrimaryContainer

    readonly property real size: small ? 40 : 56
    readonly property color currentContentColor: enabled ? contentColor
                                                         : Theme.alpha(Theme.onSurface, Theme.disabledContentOpacity)

    implicitWidth: size
    implicitHeight: size
    padding: (size - 24) / 2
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
            color: control.currentContentColor
        }
    }

    // Built with the control: its ids tie it to the rest of it.
    background: Item { // qmllint disable deferred-property-id
        implicitWidth: control.size
        implicitHeight: control.size

        Shadow {
            anchors.fill: parent
            radius: container.radius
            level: !control.enabled ? 0 : control.hovered && !control.pressed ? 4 : 3
        }

        Rectangle {
            id: container
            objectName: "container"
            anchors.fill: parent
            radius: control.circular ? width / 2 : control.small ? Theme.cornerMedium : Theme.cornerLarge
            color: control.enabled ? control.containerColor
                                   : Theme.alpha(Theme.onSurface, Theme.disabledContainerOpacity)

            StateLayer {
                radius: parent.radius
                color: control.contentColor
                visible: control.enabled
                hovered: control.hovered
                pressed: control.down
                focused: control.visualFocus
            }
        }

        FocusRing {
            visible: control.visualFocus
            targetRadius: container.radius
        }
    }

    M3ToolTip {
        text: control.toolTip
        visible: control.hovered && control.toolTip !== ""
    }
}
