// The delegates read this file's ids and take their model data only as
// required properties.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Window
import QtQuick.Layouts
import Vesk

// Edits one listing of the avatars page: its name, store page, platform,
// content tags and, per store, the product id and the variants it applies
// to. Saving closes the page and tells the avatars page (avatarSaved). The
// thumbnail goes to the service as soon as it is chosen.
TitledPage {
    id: page
    objectName: "avatarEditScreen"

    // The avatars page's list and the listing's id in it.
    property AvatarListModel listings
    property real avatarId: -1

    readonly property real blockWidth: Math.min(500, scroller.width - 2 * 16)
    readonly property bool sideBySide: scroller.width >= 2 * 500 + 3 * 16

    signal avatarSaved()

    title: qsTr("Editing Avatar ") + editState.name
    fitTitle: true
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Component.onCompleted: editState.open(listings, avatarId)

    AvatarEditState {
        id: editState
        objectName: "avatarEditState"

        onSaved: {
            const view = page.StackView.view
            if (view && view.currentItem === page)
                view.pop()
            page.avatarSaved()
        }
        onImageRefused: text => {
            imageErrorDialog.text = text
            imageErrorDialog.open()
        }
        onThumbnailReplaced: {
            // Earlier copies held in memory for other pages go too; this
            // page's own view never keeps one.
            if (page.Window.window)
                page.Window.window.releaseResources()
            thumbnailBlock.reload()
        }
    }

    Flickable {
        id: scroller
        objectName: "avatarEditScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: blocks.implicitHeight + 2 * 16 + 72
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        // Brings a field reached with Tab into view.
        function reveal(item) {
            let inside = false
            for (let at = item; at && !inside; at = at.parent)
                inside = at === contentItem
            if (!inside)
                return
            const top = item.mapToItem(contentItem, 0, 0).y
            if (top < contentY)
                contentY = Math.max(0, top - 16)
            else if (top + item.height > contentY + height)
                contentY = Math.min(Math.max(0, contentHeight - height), top + item.height - height + 16)
        }

        Connections {
            target: page.Window.window
            function onActiveFocusItemChanged() { scroller.reveal(page.Window.window.activeFocusItem) }
        }

        GridLayout {
            id: blocks

            x: Math.round((scroller.width - width) / 2)
            y: 16
            columns: page.sideBySide ? 2 : 1
            columnSpacing: 16
            rowSpacing: 24

            // The thumbnail: a tap picks a new one, which is sent at once.
            AvatarThumbnail {
                id: thumbnailBlock

                Layout.preferredWidth: page.blockWidth
                Layout.preferredHeight: implicitHeight
                Layout.alignment: Qt.AlignTop
                editState: editState
                onPickRequested: thumbnailPicker.open()
            }

            // The listing's details.
            Column {
                id: form
                objectName: "avatarForm"

                Layout.preferredWidth: page.blockWidth
                Layout.alignment: Qt.AlignTop
                spacing: 12

                M3TextField {
                    objectName: "nameField"
                    width: parent.width
                    label: qsTr("Name")
                    text: editState.name
                    onTextChanged: editState.name = text
                }

                M3TextField {
                    objectName: "urlField"
                    width: parent.width
                    label: qsTr("Store page url")
                    text: editState.url
                    onTextChanged: editState.url = text
                }

                Row {
                    width: parent.width
                    spacing: 0

                    Icon {
                        id: warningIcon
                        name: "warning"
                        size: 20
                        color: Theme.warning
                    }

                    PlainText {
                        width: parent.width - warningIcon.width
                        text: qsTr(" Having a page url will result in the avatar appearing in the discovery tab")
                        font: Theme.bodyMedium
                        color: Theme.warning
                        wrapMode: Text.Wrap
                    }
                }

                Column {
                    width: parent.width
                    spacing: 4

                    PlainText {
                        text: qsTr("Selected platform")
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        // The drop-down carries the same name.
                        Accessible.ignored: true
                    }

                    DropDown {
                        objectName: "platformChoice"
                        width: parent.width
                        model: [qsTr("PC"), qsTr("Android"), qsTr("Multiplatform")]
                        currentIndex: editState.platform
                        onActivated: index => editState.platform = index
                        Accessible.name: qsTr("Selected platform")
                    }
                }

                Column {
                    width: parent.width

                    Repeater {
                        model: editState.tagChoices

                        CheckBox {
                            required property var modelData

                            width: parent.width
                            text: modelData.label
                            Accessible.name: text
                            checked: editState.tags.includes(modelData.tag)
                            onToggled: editState.setTag(modelData.tag, checked)
                        }
                    }
                }

                Repeater {
                    model: editState.stores

                    StoreCard {
                        required property var modelData
                        section: modelData
                    }
                }
            }
        }
    }

    Fab {
        objectName: "saveAvatar"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        iconName: "save"
        toolTip: qsTr("Save avatar details")
        enabled: !editState.saving
        onClicked: editState.applyUpdate()
    }

    FileDialog {
        id: thumbnailPicker
        objectName: "thumbnailPicker"
        title: qsTr("Thumbnail (1200x900)")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("PNG images (*.png)")]
        onAccepted: editState.chooseThumbnail(selectedFile)
    }

    M3Dialog {
        id: imageErrorDialog
        objectName: "imageErrorDialog"
        title: qsTr("Image error")

        header: Item {
            implicitWidth: headline.implicitWidth
            implicitHeight: headline.implicitHeight

            PlainText {
                id: headline
                width: parent.width
                leftPadding: 24
                rightPadding: 24
                topPadding: 24
                text: imageErrorDialog.title
                font: Theme.headlineSmall
                color: Theme.warning
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }
        }

        contentItem: PlainText {
            bottomPadding: 24
            text: imageErrorDialog.text
            font: Theme.bodyMedium
            color: Theme.warning
            wrapMode: Text.Wrap
        }
    }
}
