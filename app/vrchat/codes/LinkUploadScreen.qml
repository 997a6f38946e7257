import QtQuick
import QtQuick.Layouts
import Vesk

// The quick-upload page of one code, opened by a link: it redeems the code
// for the signed-in VRChat account and starts its upload in one step.
Rectangle {
    id: screen
    objectName: "linkUploadScreen"

    property string code
    // Set once an upload run was opened: when it returns, the page closes.
    property bool uploadStarted: false

    signal closeRequested()

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Quick upload")


    CodeLinkState {
        id: linkState
        objectName: "codeLinkState"
        code: screen.code
        logStatus: true
        Component.onCompleted: start()
        onFailedChanged: if (failed) failedDialog.open()
        onUploadRequested: (name, id, code) => {
            const stack = RootStack.of(screen)
            if (!stack)
                return
            screen.uploadStarted = true
            stack.push(uploadingPage, { avatarName: name, avatarId: id, code: code })
        }
        onProcessFailed: processSheet.open()
    }

    // The upload run's page, built when the run starts.
    readonly property url uploadingPage: Pages.url("uploading")

    CircularProgress {
        objectName: "restoreProgress"
        anchors.centerIn: parent
        visible: !VrcUser.loaded
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Loading")
    }

    Loader {
        anchors.fill: parent
        active: VrcUser.loaded && !VrcUser.signedIn
        sourceComponent: ProfileUserScreen { showTitleBar: false }
    }

    ColumnLayout {
        objectName: "signedInForm"
        anchors.centerIn: parent
        visible: VrcUser.loaded && VrcUser.signedIn
        spacing: 16

        Card {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: codeText.implicitWidth + 48
            implicitHeight: codeText.implicitHeight + 32

            PlainText {
                id: codeText
                anchors.centerIn: parent
                text: screen.code
                font: Theme.titleLarge
                color: Theme.onSurface
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 300
            spacing: 8

            PlainText {
                Layout.fillWidth: true
                text: qsTr("You are about to redeem this code to")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.bodyLarge
                color: Theme.onSurface
            }

            PlainText {
                Layout.fillWidth: true
                text: VrcUser.displayName
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.headlineMedium
                color: Theme.onSurface
            }

            PlainText {
                Layout.fillWidth: true
                text: qsTr("If this is the wrong account return home and change logins")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }

        FilledButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Redeem and upload")
            iconName: "upload"
            enabled: linkState.canUpload && !linkState.busy
            onClicked: linkState.redeemAndUpload()
        }
    }

    AvatarDetailsFailedDialog {
        id: failedDialog
        parent: screen
        onReturnRequested: screen.closeRequested()
    }

    BottomSheet {
        id: processSheet
        objectName: "processFailedSheet"
        color: Theme.errorContainer.a > 0 ? Theme.errorContainer : Theme.error

        PlainText {
            width: parent ? parent.width : implicitWidth
            padding: 24
            text: qsTr("Unable to process upload")
            horizontalAlignment: Text.AlignHCenter
            font: Theme.bodyLarge
            color: Theme.onErrorContainer
        }
    }
}
