pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vesk

// The signed-in creator's avatar listings as cards, reloaded when the page
// is shown or pulled down. A card opens the listing's edit page or prepares
// Unity for the listing; the header chooses the editor and build target;
// the options create a new listing or reload the list. While a launch waits
// for the SDK, an overlay offers to close Unity.
Rectangle {
    id: page
    objectName: "avatarsScreen"

    readonly property real minCardWidth: 500
    readonly property real cardHeight: 132
    readonly property real spacing: 16
    readonly property var listings: screenState.model

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Avatars")

    function openEditPage(avatarId) {
        const stack = RootStack.of(page) as StackView
        if (!stack)
            return
        // By address, so that the page belongs to the stack and not to this
        // page. A save reloads the list with the indicator shown.
        const editPage = stack.push(Pages.url("avatarEdit"),
                                    { listings: page.listings, avatarId: avatarId })
        if (editPage)
            editPage.avatarSaved.connect(refresher.show)
    }

    AvatarsScreenState {
        id: screenState
        objectName: "avatarsState"
    }

    UnityLaunchState {
        id: launch
        objectName: "unityLaunchState"
        Component.onCompleted: loadEditors()
        onProjectFolderWanted: projectPicker.open()
    }

    UnityHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        launch: launch
        onHelpRequested: helpDialog.open()
    }

    SdkDownloadProgress {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        launch: launch
    }

    Item {
        id: listArea
        anchors.top: header.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        CardGrid {
            id: refresher
            objectName: "avatarsRefresh"
            gridName: "avatarScroller"
            anchors.fill: parent
            // As many cards of at least minCardWidth as fit side by side,
            // sharing the width; one card narrower than that when the page
            // is.
            minCardWidth: page.minCardWidth
            cardHeight: page.cardHeight
            spacing: page.spacing
            // The last card can be scrolled clear of the options button.
            bottomMargin: page.spacing + 88
            model: page.listings
            loading: page.listings.loading
            // The list is reloaded each time the page is created, once it has
            // been shown.
            refreshOnFirstFrame: true
            onRefreshRequested: screenState.reload()

            // Without listings the note takes the list's place, inside it,
            // so that an empty page is pulled to refresh like a full one.
            headerContent: Item {
                width: refresher.view.width - 2 * page.spacing
                height: page.listings.count === 0
                        ? Math.max(emptyNote.y + emptyNote.height,
                                   refresher.view.height - refresher.topMargin - refresher.bottomMargin)
                        : 0

                EmptyNote {
                    id: emptyNote
                    objectName: "noAvatars"
                    // In the middle of the list's area.
                    x: Math.round((parent.width - width) / 2)
                    y: Math.max(0, Math.round(refresher.view.height / 2 - height / 2 - refresher.topMargin))
                    width: Math.min(parent.width - 2 * page.spacing, implicitWidth)
                    visible: page.listings.count === 0
                    title: qsTr("No avatars!")
                    optionsHint: qsTr("Create a avatar record via the '")
                }
            }

            delegate: Item {
                id: cell

                required property int index
                required property var avatarId
                required property string name

                width: refresher.view.cellWidth
                height: refresher.view.cellHeight

                Card {
                    objectName: "avatarCard"
                    width: refresher.cardWidth
                    height: page.cardHeight
                    Accessible.role: Accessible.Grouping
                    Accessible.name: cell.name

                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 4

                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: qsTr("Id: ") + cell.avatarId
                            font: Theme.labelLarge
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: cell.name
                            font: Theme.titleLarge
                            color: Theme.onSurface
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    Row {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        spacing: 8

                        TextButton {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Edit")
                            onClicked: page.openEditPage(cell.avatarId)
                            onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
                        }

                        ElevatedButton {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Prepare SDK")
                            enabled: !launch.downloading
                            onClicked: launch.prepare(cell.avatarId)
                            onActiveFocusChanged: if (activeFocus) refresher.view.positionViewAtIndex(cell.index, GridView.Contain)
                        }
                    }
                }
            }
        }

    }

    OptionsFloatingButton {
        objectName: "avatarsOptions"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16

        options: [
            Fab {
                objectName: "refreshAvatars"
                iconName: "refresh"
                toolTip: qsTr("Refresh")
                circular: true
                onClicked: refresher.show()
            },
            Fab {
                objectName: "createAvatar"
                iconName: "add"
                toolTip: qsTr("Create avatar")
                circular: true
                onClicked: createDialog.open()
            }
        ]
    }

    M3Dialog {
        id: createDialog
        objectName: "createAvatarDialog"
        title: qsTr("Create New Avatar?")
        text: qsTr("Do you wish to create a new avatar record for the service?")

        actions: [
            TextButton {
                text: qsTr("Yes")
                onClicked: {
                    createDialog.accept()
                    screenState.createAvatar()
                }
            },
            TextButton {
                text: qsTr("No")
                onClicked: createDialog.reject()
            }
        ]
    }

    UnityProjectPicker {
        id: projectPicker
        launch: launch
    }

    SdkHelpDialog {
        id: helpDialog
        launch: launch
        onDownloadRequested: manualDownload.start()
    }

    ManualSdkDownload {
        id: manualDownload
        launch: launch
    }

    OpeningUnityOverlay {
        anchors.fill: parent
        launch: launch
    }
}
