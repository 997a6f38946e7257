// The cursor reads this file's ids.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Vesk

// The outlined text field: a 56 px box whose label sits inside while the
// field is empty and unfocused and floats into a gap in the outline
// otherwise. errorText, when set, turns the field to the error colour and is
// shown under it. With `password` the text is masked and a trailing button
// reveals it. Enter emits accepted().
FocusScope {
    id: root

    property string label
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias readOnly: field.readOnly
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    property string errorText
    property bool password: false
    property bool revealed: false
    // Draws the field as focused without giving it focus; for owners that
    // take the keyboard themselves (ClipboardField).
    property bool highlighted: false
    // A decorative icon at the end of the field (not with `password`).
    property string trailingIconName
    // False when an owner handles the keyboard and the pointer itself: the
    // text then never takes focus and is left out of the accessibility tree.
    property bool focusable: true

    readonly property alias input: field
    readonly property bool hasError: errorText !== ""
    readonly property bool focused: field.activeFocus || highlighted
    readonly property bool floated: focused || field.text.length > 0 || field.preeditText.length > 0

    signal accepted()

    implicitWidth: 280
    implicitHeight: field.height + (hasError ? supporting.anchors.topMargin + supporting.implicitHeight : 0)
    activeFocusOnTab: false

    T.TextField {
        id: field

        focus: true
        width: root.width
        height: 56
        leftPadding: 16
        rightPadding: trailing.visible ? 52 : 16
        topPadding: 16
        bottomPadding: 16
        verticalAlignment: TextInput.AlignVCenter
        hoverEnabled: true
        font: Theme.bodyLarge
        color: enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, Theme.disabledContentOpacity)
        selectionColor: Theme.alpha(Theme.primary, 0.4)
        selectedTextColor: Theme.onSurface
        placeholderTextColor: Theme.onSurfaceVariant
        echoMode: root.password && !root.revealed ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        selectByMouse: root.focusable
        activeFocusOnTab: root.focusable
        activeFocusOnPress: root.focusable

        Accessible.ignored: !root.focusable
        Accessible.name: root.label
        // Qt Quick gives a masked field no accessible name (a name could
        // read the text out), only a description: the label leads it there.
        Accessible.description: root.password && echoMode === TextInput.Password
                                ? (root.errorText !== "" ? root.label + ". " + root.errorText : root.label)
                                : root.errorText

        onAccepted: root.accepted()

        cursorDelegate: Rectangle {
            id: cursor
            width: 2
            color: root.hasError ? Theme.error : Theme.primary
            visible: field.activeFocus && !field.readOnly && field.selectionStart === field.selectionEnd && blink

            property bool blink: true

            Connections {
                target: field
                function onCursorPositionChanged() {
                    cursor.blink = true
                    blinkTimer.restart()
                }
            }

            Timer {
                id: blinkTimer
                interval: 500
                repeat: true
                running: field.activeFocus && !field.readOnly
                onRunningChanged: cursor.blink = true
                onTriggered: cursor.blink = !cursor.blink
            }
        }

        // Built with the control: its ids tie it to the rest of it.
        background: Item { // qmllint disable deferred-property-id
            Shape {
                id: outline

                readonly property real stroke: root.focused ? 2 : 1
                readonly property real inset: stroke / 2
                readonly property real r: Theme.cornerExtraSmall
                readonly property real notchStart: 12
                readonly property real notchEnd: notchStart + notchWidth
                property real notchWidth: root.floated && root.label !== "" ? labelText.implicitWidth * 0.75 + 8 : 0

                Behavior on notchWidth { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

                anchors.fill: parent

                ShapePath {
                    strokeWidth: outline.stroke
                    fillColor: "transparent"
                    capStyle: ShapePath.FlatCap
                    strokeColor: !field.enabled ? Theme.alpha(Theme.onSurface, Theme.disabledContainerOpacity)
                               : root.hasError ? Theme.error
                               : root.focused ? Theme.primary
                               : field.hovered ? Theme.onSurface
                               : Theme.outline

                    startX: Math.min(outline.notchEnd, outline.width - outline.r)
                    startY: outline.inset

                    PathLine { x: outline.width - outline.inset - outline.r; y: outline.inset }
                    PathArc {
                        x: outline.width - outline.inset; y: outline.inset + outline.r
                        radiusX: outline.r; radiusY: outline.r
                    }
                    PathLine { x: outline.width - outline.inset; y: outline.height - outline.inset - outline.r }
                    PathArc {
                        x: outline.width - outline.inset - outline.r; y: outline.height - outline.inset
                        radiusX: outline.r; radiusY: outline.r
                    }
                    PathLine { x: outline.inset + outline.r; y: outline.height - outline.inset }
                    PathArc {
                        x: outline.inset; y: outline.height - outline.inset - outline.r
                        radiusX: outline.r; radiusY: outline.r
                    }
                    PathLine { x: outline.inset; y: outline.inset + outline.r }
                    PathArc {
                        x: outline.inset + outline.r; y: outline.inset
                        radiusX: outline.r; radiusY: outline.r
                    }
                    PathLine { x: outline.notchStart; y: outline.inset }
                }
            }

            Text {
                textFormat: Text.PlainText
                id: labelText

                x: 16
                y: root.floated ? -implicitHeight / 2 : (parent.height - implicitHeight) / 2
                text: root.label
                font: Theme.bodyLarge
                scale: root.floated ? 0.75 : 1
                transformOrigin: Item.Left
                color: !field.enabled ? Theme.alpha(Theme.onSurface, Theme.disabledContentOpacity)
                     : root.hasError ? Theme.error
                     : root.focused ? Theme.primary
                     : Theme.onSurfaceVariant

                Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
                Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }

            Text {
                textFormat: Text.PlainText
                x: field.leftPadding
                width: parent.width - field.leftPadding - field.rightPadding
                anchors.verticalCenter: parent.verticalCenter
                visible: root.floated && field.text.length === 0 && field.preeditText.length === 0
                text: field.placeholderText
                font: field.font
                color: field.placeholderTextColor
                elide: Text.ElideRight
            }
        }
    }

    Item {
        id: trailing

        visible: root.password || root.trailingIconName !== ""
        width: 48
        height: 48
        x: field.width - width - 4
        y: (field.height - height) / 2

        IconButton {
            anchors.centerIn: parent
            visible: root.password
            iconName: root.revealed ? "visibility_off" : "visibility"
            toolTip: root.revealed ? qsTr("Hide password") : qsTr("Show password")
            onClicked: root.revealed = !root.revealed
        }

        Icon {
            anchors.centerIn: parent
            visible: !root.password && root.trailingIconName !== ""
            name: root.trailingIconName
            color: root.hasError ? Theme.error : Theme.onSurfaceVariant
        }
    }

    Text {
        textFormat: Text.PlainText
        id: supporting

        anchors.top: field.bottom
        anchors.topMargin: 4
        x: 16
        width: root.width - 32
        visible: root.hasError
        text: root.errorText
        font: Theme.bodySmall
        color: Theme.error
        wrapMode: Text.Wrap
    }
}
