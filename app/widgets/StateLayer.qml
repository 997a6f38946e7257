import QtQuick
import Vesk

// The interaction overlay of a control: its content colour laid over the
// container at the opacity of the strongest current state.
Rectangle {
    id: layer

    property bool hovered: false
    property bool pressed: false
    property bool focused: false

    anchors.fill: parent
    opacity: pressed ? Theme.pressedOpacity
           : focused ? Theme.focusOpacity
           : hovered ? Theme.hoverOpacity : 0

    Behavior on opacity { NumberAnimation { duration: 90 } }
}
