import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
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
        const stack = RootStack.of(page)
        if (!stack)
            return
        // By address, so that the page belongs to the stack and not to this
        // page. A save reloads the list with the indicator shown.
        const editPage = stack.push(Pages.url("avatarEdit"),
                                    { listings: page.listings, avatarId: avatarId })
        if (editPage)
            editPage.avatarSaved.connect(refresher.show)
    }

    component HintText: Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
        onManualDownloadFinished: succeeded => (succeeded ? downloadedSheet : downloadFailedSheet).open()
    }

    // The two choices share a line while the page is wide enough; on a
    // narrow window the build target moves to a second line rather than
    // running past the page's edge.
    Flow {
        id: header
        objectName: "unityHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        spacing: 12

        component Label: Text {
            textFormat: Text.PlainText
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
                onClicked: helpDialog.open()
            }

            Label { text: qsTr("Unity Version: ") }

            DropDown {
                objectName: "unityVersionChoice"
                anchors.verticalCenter: parent.verticalCenter
                width: 200
                // The empty first item means no editor: "Prepare SDK" then
                // only chooses the listing.
                model: [""].concat(launch.editorNames)
                currentIndex: Math.max(0, model.indexOf(launch.selectedEditor))
                onActivated: index => launch.selectedEditor = model[index]
                Accessible.name: qsTr("Unity Version: ")
            }
        }

        Row {
            height: 56
            spacing: 12

            Label { text: qsTr("Unity Build Target: ") }

            DropDown {
                objectName: "buildTargetChoice"
                anchors.verticalCenter: parent.verticalCenter
                width: 220
                model: launch.buildTargets
                textRole: "label"
                valueRole: "value"
                currentIndex: Math.max(0, indexOfValue(launch.buildTarget))
                onActivated: index => launch.buildTarget = valueAt(index)
                Accessible.name: qsTr("Unity Build Target: ")
            }
        }
    }

    LinearProgress {
        objectName: "sdkDownloadProgress"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: launch.downloading
        indeterminate: launch.downloadProgress < 0
        value: Math.max(0, launch.downloadProgress)
        Accessible.name: qsTr("Downloading the SDK")
    }

    Item {
        id: listArea
        anchors.top: header.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        MaterialRefresh {
            id: refresher
            objectName: "avatarsRefresh"
            anchors.fill: parent
            loading: page.listings.loading
            // The list is reloaded each time the page is created, once it has
            // been shown.
            refreshOnFirstFrame: true
            onRefreshRequested: screenState.reload()

            ScrollBar {
                id: scrollBar
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }

            GridView {
                id: cards
                objectName: "avatarScroller"

                // As many cards of at least minCardWidth as fit side by side,
                // sharing the width; one card narrower than that when the page
                // is.
                readonly property int perRow: Math.max(1, Math.floor((width - page.spacing) / (page.minCardWidth + page.spacing)))
                readonly property real cardWidth: Math.floor((width - page.spacing) / perRow - page.spacing)

                anchors.fill: parent
                leftMargin: page.spacing
                topMargin: page.spacing
                // The last card can be scrolled clear of the options button.
                bottomMargin: page.spacing + 88
                cellWidth: cardWidth + page.spacing
                cellHeight: page.cardHeight + page.spacing
                model: page.listings
                // Keeps a card's keyboard neighbours built, so Tab can reach them.
                cacheBuffer: cellHeight
                // No current item: a view keeps its current item alive even far
                // out of view, and cards take focus on their own.
                currentIndex: -1
                // Vertical even when the cards fit, so the list can always be
                // pulled down.
                flickableDirection: Flickable.VerticalFlick

                ScrollBar.vertical: scrollBar

                // Without listings the note takes the list's place, inside
                // it, so that an empty page is pulled to refresh like a
                // full one.
                header: Item {
                    width: cards.width - 2 * page.spacing
                    height: page.listings.count === 0
                            ? Math.max(emptyNote.y + emptyNote.height,
                                       cards.height - cards.topMargin - cards.bottomMargin)
                            : 0

                    Column {
                        id: emptyNote
                        objectName: "noAvatars"
                        // In the middle of the list's area.
                        x: Math.round((parent.width - width) / 2)
                        y: Math.max(0, Math.round(cards.height / 2 - height / 2 - cards.topMargin))
                        width: Math.min(parent.width - 2 * page.spacing, implicitWidth)
                        visible: page.listings.count === 0
                        spacing: 8

                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("No avatars!")
                            font: Theme.headlineLarge
                            color: Theme.onSurface
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter

                            HintText { text: qsTr("Create a avatar record via the '") }
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "more_horiz"; size: 20; color: Theme.onSurfaceVariant }
                            HintText { text: qsTr("' and '") }
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 20; color: Theme.onSurfaceVariant }
                            HintText { text: qsTr("' buttons") }
                        }
                    }
                }

                delegate: Item {
                    id: cell

                    required property int index
                    required property var avatarId
                    required property string name

                    width: cards.cellWidth
                    height: cards.cellHeight

                    Card {
                        objectName: "avatarCard"
                        width: cards.cardWidth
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
                                onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(cell.index, GridView.Contain)
                            }

                            ElevatedButton {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Prepare SDK")
                                enabled: !launch.downloading
                                onClicked: launch.prepare(cell.avatarId)
                                onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(cell.index, GridView.Contain)
                            }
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

    FolderDialog {
        id: projectPicker
        objectName: "projectFolderPicker"
        title: qsTr("Unity Project Folder")
        onAccepted: launch.launchIn(selectedFolder)
    }

    FolderDialog {
        id: downloadPicker
        objectName: "downloadFolderPicker"
        title: qsTr("Download folder")
        onAccepted: launch.downloadTo(selectedFolder)
        onRejected: launch.downloadTo("")
    }

    M3Dialog {
        id: helpDialog
        objectName: "sdkHelpDialog"
        title: qsTr("SDK Help")
        width: Math.min(600, parent ? parent.width - 48 : 600)

        contentItem: Column {
            spacing: 16

            component HelpText: Text {
                textFormat: Text.PlainText
                width: helpDialog.availableWidth
                font: Theme.bodyMedium
                color: Theme.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            HelpText {
                text: qsTr("'Prepare SDK' will attempt to launch unity with additional settings with the selected unity version")
            }
            HelpText {
                text: qsTr("Selecting the build target is non destructive, opening normaly should default to the select build target that is set either by the VRC SDK or Unity Build Settings")
            }
            HelpText {
                color: Theme.onSurfaceVariant
                text: qsTr("If unable to open unity you can add the following to unity hub (under 'add command line arguments' of your project), do make sure to have no unity version selected when pressing 'Prepare SDK' to ensure the Vesk SDK receives commands")
            }

            ClipboardField {
                objectName: "commandField"
                width: parent.width
                label: qsTr("command")
                text: launch.commandText
                value: "-batchmode"
            }

            ElevatedButton {
                text: qsTr("Manually download Vovaredu SDK")
                enabled: !launch.downloading
                onClicked: downloadPicker.open()
            }
        }

        actions: [
            TextButton {
                text: qsTr("Close")
                onClicked: helpDialog.close()
            }
        ]
    }

    component ResultSheet: BottomSheet {
        id: sheet
        property string message
        property color textColor

        Text {
            textFormat: Text.PlainText
            width: parent ? parent.width : implicitWidth
            padding: 24
            text: sheet.message
            horizontalAlignment: Text.AlignHCenter
            font: Theme.bodyLarge
            color: sheet.textColor
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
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

    // While a launch waits for the SDK: over the whole page, so nothing
    // else is pressed meanwhile, with the way out.
    Rectangle {
        objectName: "openingUnityOverlay"
        anchors.fill: parent
        color: "#80000000"
        visible: UnityModel.open && !UnityModel.connected
        Accessible.role: Accessible.Pane
        Accessible.name: qsTr("Opening unity")

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }

        Card {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 32)

            Column {
                width: parent.width
                spacing: 16

                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Opening unity")
                    font: Theme.headlineSmall
                    color: Theme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                CircularProgress {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40
                    height: 40
                }

                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("This may take a while")
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(300, parent.width)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("In the event it failed press the button below to close all unity instances")
                    font: Theme.bodyMedium
                    color: Theme.warning
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ElevatedButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Close Unity")
                    onClicked: launch.closeUnity()
                }
            }
        }
    }
}
