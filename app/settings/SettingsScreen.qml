import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vesk

// Where the Unity editors are installed, and the theme's brightness. The
// page keeps nothing of its own: everything comes from Settings, so it
// redraws whenever a value changes, and a brightness change re-themes the
// whole application at once.
TitledPage {
    id: page
    objectName: "settingsScreen"

    title: qsTr("Settings")
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            y: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(500, scroller.width - 32)
            spacing: 16

            Card {
                objectName: "editorsCard"
                width: parent.width
                Accessible.role: Accessible.Grouping
                Accessible.name: locationLabel.text

                Column {
                    width: parent.width
                    spacing: 12

                    Row {
                        width: parent.width
                        spacing: 8

                        Text {
                            id: locationLabel
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - selectButton.width - resetButton.width - 2 * parent.spacing
                            text: qsTr("Unity editors location:")
                            font: Theme.titleMedium
                            color: Theme.onSurface
                            elide: Text.ElideRight
                        }

                        IconButton {
                            id: selectButton
                            objectName: "selectEditorsFolder"
                            variant: "tonal"
                            iconName: "folder_open"
                            toolTip: qsTr("Select new location")
                            onClicked: folderPicker.open()
                        }

                        IconButton {
                            id: resetButton
                            objectName: "resetEditorsFolder"
                            variant: "outlined"
                            iconName: "refresh"
                            toolTip: qsTr("Reset to default")
                            onClicked: Settings.resetEditorsFolder()
                        }
                    }

                    Card {
                        objectName: "editorsFolderCard"
                        width: parent.width

                        PlainText {
                            objectName: "editorsFolder"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            // A long path breaks anywhere rather than widening the page.
                            wrapMode: Text.WrapAnywhere
                            text: Settings.hasEditorsFolder ? Settings.editorsFolder : qsTr("Default")
                            font: Theme.bodyLarge
                            color: Theme.onSurface
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 4

                PlainText {
                    text: qsTr("Brightness")
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                    // The drop-down carries the same name.
                    Accessible.ignored: true
                }

                DropDown {
                    objectName: "brightnessChoice"
                    width: parent.width
                    // In the order of Settings.Brightness: dark, light.
                    model: [qsTr("Dark"), qsTr("Light")]
                    currentIndex: Settings.brightness
                    onActivated: index => Settings.setBrightness(index)
                    Accessible.name: qsTr("Brightness")
                }
            }
        }
    }

    FolderDialog {
        id: folderPicker
        objectName: "editorsFolderPicker"
        title: qsTr("Unity editor locations")
        onAccepted: Settings.chooseEditorsFolder(selectedFolder)
    }
}
