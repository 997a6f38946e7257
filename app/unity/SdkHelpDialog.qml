import QtQuick
import Vesk

// How "Prepare SDK" and the build target behave, the command line to give
// Unity Hub by hand, and the manual download of the SDK package.
M3Dialog {
    id: helpDialog

    required property UnityLaunchState launch

    signal downloadRequested()

    objectName: "sdkHelpDialog"
    title: qsTr("SDK Help")
    width: Math.min(600, parent ? parent.width - 48 : 600)

    contentItem: Column {
        spacing: 16

        // Given the dialog's width where used: the column's own width follows
        // its children.
        component HelpText: PlainText {
            font: Theme.bodyMedium
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }

        HelpText {
            width: helpDialog.availableWidth
            text: qsTr("'Prepare SDK' will attempt to launch unity with additional settings with the selected unity version")
        }
        HelpText {
            width: helpDialog.availableWidth
            text: qsTr("Selecting the build target is non destructive, opening normaly should default to the select build target that is set either by the VRC SDK or Unity Build Settings")
        }
        HelpText {
            width: helpDialog.availableWidth
            color: Theme.onSurfaceVariant
            text: qsTr("If unable to open unity you can add the following to unity hub (under 'add command line arguments' of your project), do make sure to have no unity version selected when pressing 'Prepare SDK' to ensure the Vesk SDK receives commands")
        }

        ClipboardField {
            objectName: "commandField"
            width: parent.width
            label: qsTr("command")
            text: helpDialog.launch.commandText
            value: "-batchmode"
        }

        ElevatedButton {
            text: qsTr("Manually download Vovaredu SDK")
            enabled: !helpDialog.launch.downloading
            onClicked: helpDialog.downloadRequested()
        }
    }

    actions: [
        TextButton {
            text: qsTr("Close")
            onClicked: helpDialog.close()
        }
    ]
}
