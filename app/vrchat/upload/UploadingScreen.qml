// The rounded clip's mask reads this file's ids.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import Vesk

// The page of one upload run: the avatar's thumbnail, how far the run got,
// and "Exit" once it has failed. It has no back or close control and
// swallows Escape and Back: leaving mid-upload could lose the upload. It
// closes itself when the upload has succeeded.
T.Page {
    id: page
    objectName: "uploadingScreen"

    property string avatarName
    property real avatarId: -1
    property string code

    focus: true
    background: Rectangle { color: Theme.surface }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
            event.accepted = true
    }

    function close() {
        const view = page.StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    StackView.onActivated: forceActiveFocus()
    // From here on the run shows nothing and closes nothing.
    StackView.onRemoved: runState.pageShown = false
    Component.onDestruction: runState.pageShown = false

    UploadingScreenState {
        id: runState
        objectName: "uploadingScreenState"
        avatarName: page.avatarName
        // Qt 6.4's tools know no 64-bit integer type.
        avatarId: page.avatarId // qmllint disable type
        code: page.code
        onCloseRequested: page.close()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 600)
        spacing: 16

        PlainText {
            Layout.fillWidth: true
            text: qsTr("Uploading ") + page.avatarName
            font: Theme.headlineLarge
            color: Theme.onSurface
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
        }

        Card {
            id: thumbnailCard
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 450
            padding: 0

            Item {
                id: thumbnailClip
                objectName: "thumbnailClip"
                implicitWidth: 450
                implicitHeight: thumbnail.implicitHeight
                width: parent.width
                height: implicitHeight
                clip: true
                // Rounded clipping needs a shader; the software renderer clips square.
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: thumbnailClip.width
                        height: thumbnailClip.height
                        radius: thumbnailCard.radius
                    }
                }

                AvatarImage {
                    id: thumbnail
                    width: parent.width
                    avatarId: page.avatarId
                    fresh: false
                }

                // Over the whole card, whose height is rounded to whole
                // pixels where the image's is not.
                RoundedCorners {
                    objectName: "thumbnailCorners"
                    width: thumbnailCard.width
                    height: thumbnailCard.height
                    visible: !thumbnailClip.layer.enabled
                    radius: thumbnailCard.radius
                    color: Theme.surface
                    shadow: thumbnailCard.shadow
                }
            }
        }

        PlainText {
            objectName: "uploadStatus"
            Layout.fillWidth: true
            text: runState.statusText
            font: Theme.titleMedium
            color: runState.error ? Theme.error : Theme.onSurface
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        PlainText {
            objectName: "uploadStopped"
            Layout.fillWidth: true
            visible: runState.stopped !== ""
            text: runState.stopped
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        // Both take the same room, so the warning below stays put.
        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.max(progress.implicitWidth, exitButton.implicitWidth)
            Layout.preferredHeight: 48

            CircularProgress {
                id: progress
                anchors.centerIn: parent
                visible: !runState.error
                Accessible.name: qsTr("Uploading")
            }

            FilledButton {
                id: exitButton
                anchors.centerIn: parent
                visible: runState.error
                text: qsTr("Exit")
                containerColor: Theme.error
                contentColor: Theme.onError
                onClicked: page.close()
            }
        }

        PlainText {
            Layout.fillWidth: true
            text: qsTr("Do not close or hide the app or you risk loosing your upload")
            font: Theme.bodyLarge
            color: Theme.error
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
