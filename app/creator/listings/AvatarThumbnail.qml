// The picture reads this file's ids.
pragma ComponentBehavior: Bound

import QtQuick
import Vesk

// The listing's thumbnail under the note that a new one applies at once.
// A press anywhere on it, or Enter, asks for a new picture (pickRequested).
Item {
    id: block

    required property AvatarEditState editState

    signal pickRequested()

    // The service has a new picture: the view is built again so that it is
    // loaded anew.
    function reload() {
        thumbnailView.model = 0
        thumbnailView.model = 1
    }

    implicitHeight: uploadNote.height / 2 + thumbnailCard.height

    Card {
        id: thumbnailCard
        y: uploadNote.height / 2
        width: block.width
        height: thumbnailArea.height + 2 * thumbnailCard.padding
        padding: 8

        Item {
            id: thumbnailArea
            width: thumbnailCard.availableWidth
            height: thumbnailArea.width * 3 / 4

            // One picture, made again by reload().
            Repeater {
                id: thumbnailView
                model: 1

                AvatarImage {
                    objectName: "editThumbnail"
                    width: thumbnailArea.width
                    height: thumbnailArea.height
                    // Qt 6.4's qmllint has no type for a qint64 property.
                    avatarId: block.editState.avatarId // qmllint disable type
                    fresh: block.editState.freshThumbnail
                    cached: false
                }
            }
        }

        CircularProgress {
            objectName: "thumbnailUploading"
            anchors.centerIn: thumbnailArea
            width: 64
            height: 64
            visible: block.editState.uploading
        }
    }

    Card {
        id: uploadNote
        anchors.horizontalCenter: block.horizontalCenter
        padding: 8
        variant: "filled"

        Column {
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Upload Thumbnail")
                font: Qt.font({ family: Theme.titleSmall.family, pixelSize: Theme.titleSmall.pixelSize,
                                weight: Font.Bold })
                color: Theme.onSurface
                // The button over the block says it.
                Accessible.ignored: true
            }
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("will apply immediatly")
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }

    // Over the cards, which would keep a press to themselves.
    ThumbnailButton {
        objectName: "avatarThumbnail"
        anchors.fill: block
        topInset: thumbnailCard.y
        cardRadius: thumbnailCard.radius
        cardPadding: thumbnailCard.padding
        Accessible.name: qsTr("Upload Thumbnail")
        Accessible.description: qsTr("will apply immediatly")
        onClicked: block.pickRequested()
    }
}
