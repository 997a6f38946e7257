import QtQuick
import QtQuick.Dialogs
import Vesk

// Asked for when a launch has an editor but no project yet: the project the
// editor opens, with the SDK imported into it first.
FolderDialog {
    id: picker

    required property UnityLaunchState launch

    objectName: "projectFolderPicker"
    title: qsTr("Unity Project Folder")
    onAccepted: picker.launch.launchIn(picker.selectedFolder)
}
