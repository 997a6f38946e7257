import QtQuick
import Vesk

// The avatars page's Unity choices: the editor and the build target a
// launch uses, with the way to the SDK help. The two choices share a line
// while the page is wide enough; on a narrow window the build target moves
// to a second line rather than running past the page's edge.
Flow {
    id: header

    required property UnityLaunchState launch

    signal helpRequested()

    objectName: "unityHeader"
    spacing: 12

    component ChoiceLabel: PlainText {
        anchors.verticalCenter: parent.verticalCenter
        font: Theme.bodyLarge
        color: Theme.onSurface
        // The drop-down beside it carries the same name.
        Accessible.ignored: true
    }

    Row {
        height: 56
        spacing: 12

        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            iconName: "help"
            toolTip: qsTr("SDK Help")
            onClicked: header.helpRequested()
        }

        ChoiceLabel { text: qsTr("Unity Version: ") }

        DropDown {
            id: editorChoice
            objectName: "unityVersionChoice"
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            // The empty first item means no editor: "Prepare SDK" then
            // only chooses the listing.
            model: ["", ...header.launch.editorNames]
            currentIndex: Math.max(0, editorChoice.model.indexOf(header.launch.selectedEditor))
            onActivated: index => header.launch.selectedEditor = editorChoice.model[index]
            Accessible.name: qsTr("Unity Version: ")
        }
    }

    Row {
        height: 56
        spacing: 12

        ChoiceLabel { text: qsTr("Unity Build Target: ") }

        DropDown {
            id: targetChoice
            objectName: "buildTargetChoice"
            anchors.verticalCenter: parent.verticalCenter
            width: 220
            model: header.launch.buildTargets
            textRole: "label"
            valueRole: "value"
            currentIndex: Math.max(0, targetChoice.indexOfValue(header.launch.buildTarget))
            onActivated: index => header.launch.buildTarget = targetChoice.valueAt(index)
            Accessible.name: qsTr("Unity Build Target: ")
        }
    }
}
