import QtQuick
import Qt5Compat.GraphicalEffects
import Vesk

// A frosted-glass panel: what lies behind it is blurred and clipped to a
// rounded rectangle, then tinted with `color` at 10 % opacity; the child is
// centred on top and keeps its own size.
//
// Qt Quick cannot read back what is drawn beneath an item, so the caller
// names it: set `backdrop` to the item the panel sits on, typically a
// sibling such as the card's image. The panel blurs the part of the backdrop
// under itself. The backdrop must not contain the panel (an ancestor would
// make the blur feed on its own output); such a backdrop is ignored and only
// the tint is drawn. Without a backdrop, or on the software backend, which
// has no shader effects, the panel is just the tint.
Item {
    id: root

    default property alias content: holder.data
    property color color: Theme.frostTint
    property real radius: 0
    property real blur: 5
    property Item backdrop: null

    readonly property bool blurring: blurLoader.active

    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight

    function containedIn(item) {
        for (let p = root; p; p = p.parent) {
            if (p === item)
                return true
        }
        return false
    }

    Loader {
        id: blurLoader

        anchors.fill: parent
        active: root.backdrop !== null && root.blur > 0 && root.width > 0 && root.height > 0
                && GraphicsInfo.api !== GraphicsInfo.Software && !root.containedIn(root.backdrop)

        sourceComponent: Item {
            ShaderEffectSource {
                id: behind

                // Qt 6.4.2 cannot create a Loader's component from a file with
                // `pragma ComponentBehavior: Bound`, and its qmllint sees none of the
                // file's ids in a component without it: the lines using them say so.
                anchors.fill: parent
                visible: false
                sourceItem: root.backdrop // qmllint disable unqualified
                live: true
                // Re-evaluated when either item moves or resizes.
                sourceRect: {
                    const b = root.backdrop
                    void (root.x + root.y + root.width + root.height + b.x + b.y + b.width + b.height)
                    return b.mapFromItem(root, 0, 0, root.width, root.height)
                }
            }

            GaussianBlur {
                id: blurred

                anchors.fill: parent
                visible: false
                source: behind
                deviation: root.blur // qmllint disable unqualified
                radius: Math.ceil(root.blur * 2.5) // qmllint disable unqualified
                samples: radius * 2 + 1
                // Sample the edge pixels rather than transparency, so the
                // panel's border does not fade out.
                transparentBorder: false
            }

            Rectangle {
                id: mask

                anchors.fill: parent
                radius: root.radius // qmllint disable unqualified
                visible: false
            }

            OpacityMask {
                anchors.fill: parent
                source: blurred
                maskSource: mask
            }
        }
    }

    Rectangle {
        objectName: "tint"
        anchors.fill: parent
        radius: root.radius
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * 0.1)
    }

    Item {
        id: holder

        anchors.centerIn: parent
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        width: implicitWidth
        height: implicitHeight
    }
}
