import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk

// The application's drop-down: Qt's Material combo box on containers of our
// own. The style draws its box and its list through a shader effect, which
// the software renderer (chosen where OpenGL is only a software rasterizer)
// cannot draw: the box vanished and the list's entries floated over the page
// without a background. These containers draw the same on both renderers.
ComboBox {
    id: control

    background: Item {
        implicitWidth: 120
        implicitHeight: control.Material.buttonHeight

        Shadow {
            anchors.fill: parent
            radius: Theme.cornerExtraSmall
            level: control.enabled ? 1 : 0
        }

        Rectangle {
            anchors.fill: parent
            radius: Theme.cornerExtraSmall
            color: Theme.surfaceContainerHigh
            opacity: control.enabled ? 1 : Theme.disabledContainerOpacity

            StateLayer {
                radius: parent.radius
                color: Theme.onSurface
                hovered: control.hovered
                pressed: control.pressed
                focused: control.visualFocus
            }
        }
    }

    popup.background: Item {
        Shadow {
            anchors.fill: parent
            radius: Theme.cornerExtraSmall
            level: 3
        }

        Rectangle {
            anchors.fill: parent
            radius: Theme.cornerExtraSmall
            color: Theme.surfaceContainer
        }
    }
}
