import QtQuick
import Vesk

// The SDK package on its way, from a launch or a manual download.
LinearProgress {
    required property UnityLaunchState launch

    objectName: "sdkDownloadProgress"
    visible: launch.downloading
    indeterminate: launch.downloadProgress < 0
    value: Math.max(0, launch.downloadProgress)
    Accessible.name: qsTr("Downloading the SDK")
}
