// The rounded clip's mask reads this file's ids.
pragma ComponentBehavior: Bound

import QtQuick
import Qt5Compat.GraphicalEffects
import Vesk

// The card of one avatar: its thumbnail under a dark gradient, its name on a
// frosted strip, and a frosted sign at the top right that tells what a tap
// does. A tap opens the web address when there is one; otherwise, for a card
// with a code, it asks for the code's publishing page.
Item {
    id: card

    property string name
    property real avatarId: -1
    // Empty when the avatar has no web address.
    property string url
    // A redeemed code (anything with a `used` flag), or null.
    property var code: null

    readonly property bool hasUrl: url !== ""
    readonly property bool hasCode: code !== null && code !== undefined
    readonly property real radius: 25
    // What lies around the card; the software renderer, which cannot mask,
    // rounds the corners by painting them in this colour.
    property color cornerColor: Theme.surface

    // Hook for pages that show codes: they open the publishing page for
    // this code. The discovery page gives no codes and leaves it unconnected.
    signal codeActivated(var code)

    implicitWidth: 300
    implicitHeight: 300

    // A button only when a tap does something.
    Accessible.role: hasUrl || hasCode ? Accessible.Button : Accessible.Grouping
    Accessible.name: name
    Accessible.onPressAction: activate()

    // Reachable with Tab like any other button; Enter or Space does what a
    // tap does.
    activeFocusOnTab: hasUrl || hasCode
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        if (hasUrl)
            UrlLauncher.open(url)
        else if (hasCode)
            codeActivated(code)
    }

    Shadow {
        id: shadow
        anchors.fill: parent
        radius: card.radius
        // Elevation 10 falls between levels 4 (8) and 5 (12).
        level: 5
    }

    Item {
        id: content
        objectName: "cardContent"

        anchors.fill: parent
        clip: true
        // Rounded clipping needs a shader; the software renderer clips square.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: content.width
                height: content.height
                radius: card.radius
            }
        }

        // What the frosted panels blur: the thumbnail and its gradient.
        Rectangle {
            id: backdrop

            anchors.fill: parent
            radius: card.radius
            color: Theme.surfaceContainerHighest

            AvatarImage {
                objectName: "avatarImage"
                anchors.fill: parent
                avatarId: card.avatarId
                fresh: false
            }

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 1.0; color: Theme.imageShade }
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: card.hasUrl || card.hasCode ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: card.activate()
        }

        Frosted {
            objectName: "actionBacking"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            width: 48
            height: 48
            radius: 100
            color: Theme.frostTint
            blur: 5
            backdrop: backdrop
            // A sign, and so a picture to a screen reader rather than a
            // button of its own: the card is the one thing to press.
            Accessible.role: Accessible.Graphic
            Accessible.name: !card.hasCode ? qsTr("Opens in the browser")
                           : card.code.used ? qsTr("Code used") : qsTr("Ready to upload")

            // It only shows what a tap on the card does; pressing it does
            // nothing, and the button keeps the press from the card. Tab
            // passes it by.
            IconButton {
                objectName: "actionButton"
                iconName: !card.hasCode ? "open_in_new" : card.code.used ? "info" : "upload"
                iconColor: card.hasCode && !card.code.used ? Theme.success : Theme.imageContent
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
            }
        }

        Frosted {
            id: strip
            objectName: "nameStrip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            height: nameText.height + 8
            radius: 15
            color: Theme.frostTint
            blur: 5
            backdrop: backdrop

            PlainText {
                id: nameText
                width: strip.width - 24
                height: 50
                text: card.name
                color: Theme.imageContent
                font.family: Theme.fontFamily
                font.pixelSize: 38
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }

    RoundedCorners {
        objectName: "cardCorners"
        anchors.fill: parent
        visible: !content.layer.enabled
        radius: card.radius
        color: card.cornerColor
        shadow: shadow
    }

    // Above the corners, which would cover it: it lies outside the card's
    // shape.
    FocusRing {
        objectName: "cardFocusRing"
        visible: card.activeFocus
        targetRadius: card.radius
    }
}
