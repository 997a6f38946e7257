import QtQuick
import QtQuick.Dialogs
import Vesk

// The SDK package saved by hand: the folder it goes to, then a sheet that
// says how it went. A cancelled picker counts as a failed download.
Item {
    id: download

    required property UnityLaunchState launch

    function start() { picker.open() }

    component ResultSheet: BottomSheet {
        id: sheet
        property string message
        property color textColor

        PlainText {
            id: messageText
            width: messageText.parent ? messageText.parent.width : messageText.implicitWidth
            padding: 24
            text: sheet.message
            horizontalAlignment: Text.AlignHCenter
            font: Theme.bodyLarge
            color: sheet.textColor
            wrapMode: Text.Wrap
        }
    }

    Connections {
        target: download.launch
        function onManualDownloadFinished(succeeded) {
            (succeeded ? downloadedSheet : downloadFailedSheet).open()
        }
    }

    FolderDialog {
        id: picker
        objectName: "downloadFolderPicker"
        title: qsTr("Download folder")
        onAccepted: download.launch.downloadTo(picker.selectedFolder)
        onRejected: download.launch.downloadTo("")
    }

    ResultSheet {
        id: downloadedSheet
        objectName: "sdkDownloadedSheet"
        message: qsTr("Successfully downloaded SDK")
        textColor: Theme.success
    }

    ResultSheet {
        id: downloadFailedSheet
        objectName: "sdkDownloadFailedSheet"
        message: qsTr("Failed to downloaded SDK")
        textColor: Theme.error
    }
}
