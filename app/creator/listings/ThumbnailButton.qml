import QtQuick
import QtQuick.Templates as T
import Vesk

// A button laid over a picture card and what sits on its edge, which would
// keep a press to themselves: it takes presses over its whole area, while
// its background (moved down by topInset) is the card's shape, where the
// focus ring goes, and the state layer covers the picture inside the card's
// padding.
T.Button {
    id: control

    property real cardRadius: 0
    property real cardPadding: 0

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.onPressAction: control.activate()

    // Space is handled by the button itself; Enter is added here.
    Keys.onReturnPressed: control.activate()
    Keys.onEnterPressed: control.activate()

    function activate() {
        if (control.enabled)
            control.clicked()
    }

    background: Item {
        StateLayer {
            anchors.margins: control.cardPadding
            color: Theme.onSurface
            hovered: control.hovered
            pressed: control.down
            focused: control.visualFocus
        }

        FocusRing {
            visible: control.visualFocus
            targetRadius: control.cardRadius
        }
    }
}
