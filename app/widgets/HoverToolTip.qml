import QtQuick
import Vesk

// The tooltip of a control, built the first time the pointer rests on it
// and kept: a tooltip is a popup of its own, and a page has many controls
// that most users never hover.
Loader {
    id: loader
    objectName: "hoverToolTip"

    required property Item target
    property string text

    active: target.hovered && text !== ""
    onLoaded: active = true

    sourceComponent: M3ToolTip {
        parent: loader.target
        text: loader.text
        visible: loader.target.hovered && loader.text !== ""
    }
}
