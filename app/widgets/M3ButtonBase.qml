import QtQuick
import QtQuick.Templates as T
import Vesk

// What the common buttons (filled, elevated, text) share: a 40 px pill with
// a label and an optional leading icon, state layers, a focus ring and
// activation by Enter as well as Space. The variants set the colours.
T.Button {
    id: control

    property string iconName
    property string toolTip
    property color containerColor: "transparent"
    property color contentColor: Theme.primary
    property color disabledContainerColor: Theme.alpha(Theme.onSurface, Theme.disabledContainerOpacity)
    property color disabledContentColor: Theme.alpha(Theme.onSurface, Theme.disabledContentOpacity)
    property int elevation: 0
    horizontalPadding: 24

    readonly property color currentContentColor: enabled ? contentColor : disabledContentColor

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: iconName ? horizontalPadding - 8 : horizontalPadding
    rightPadding: horizontalPadding
    topPadding: 0
    bottomPadding: 0
    spacing: 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font: Theme.labelLarge

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: toolTip
    Accessible.onPressAction: activate()

    // Space is handled by the button itself; Enter is added here.
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    function activate() {
        if (enabled)
            clicked()
    }

    // Built with the control: its ids tie it to the rest of it.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: control.spacing

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 18
                color: control.currentContentColor
            }

            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.currentContentColor
            }
        }
    }

    // Built with the control: its ids tie it to the rest of it.
    background: Item { // qmllint disable deferred-property-id
        implicitWidth: 64
        implicitHeight: 40

        Shadow {
            anchors.fill: parent
            radius: container.radius
            level: !control.enabled ? 0 : control.elevation + (control.hovered && !control.pressed && control.elevation > 0 ? 1 : 0)
        }

        Rectangle {
            id: container
            objectName: "container"
            anchors.fill: parent
            radius: height / 2
            color: control.enabled ? control.containerColor : control.disabledContainerColor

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
