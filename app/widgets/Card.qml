import QtQuick
import QtQuick.Templates as T
import Vesk

// A Material 3 card: a 12 px rounded container for one subject. "elevated"
// (the default) sits on a low container with a shadow, "filled" on the
// highest container, "outlined" on the surface with a hairline border.
// Children go into the content area, inside the padding.
T.Frame {
    id: card

    property string variant: "elevated"
    property real radius: Theme.cornerMedium
    // What it casts around it: content that covers its rounded corners on
    // the software renderer paints this there again (RoundedCorners).
    readonly property Item shadow: cardShadow

    padding: 16
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    // Built with the control: its ids tie it to the rest of it.
    background: Item { // qmllint disable deferred-property-id
        Shadow {
            id: cardShadow
            anchors.fill: parent
            radius: card.radius
            level: card.variant === "elevated" ? 1 : 0
        }

        Rectangle {
            objectName: "container"
            anchors.fill: parent
            radius: card.radius
            color: card.variant === "filled" ? Theme.surfaceContainerHighest
                 : card.variant === "outlined" ? Theme.surface
                 : Theme.surfaceContainerLow
            border.width: card.variant === "outlined" ? 1 : 0
            border.color: Theme.outlineVariant
        }
    }
}
