import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Templates as T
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
            thumbnailView.active = false
            thumbnailView.active = true
        }
    }

    // Shows and hides its content with a 250 ms fade while its height
    // follows.
    component Reveal: Item {
        id: reveal

        property bool shown: false
        default property alias content: holder.data

        width: parent ? parent.width : 0
        height: shown ? holder.childrenRect.height : 0
        opacity: shown ? 1 : 0
        visible: opacity > 0
        clip: true

        Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Item {
            id: holder
            width: parent.width
            height: childrenRect.height
        }
    }

    // The form of one store.
    component StoreCard: Card {
        id: storeCard

        required property StoreSection section
        property bool expanded: false

        objectName: "store_" + section.key
        width: parent ? parent.width : 0
        padding: 0

        Column {
            width: parent.width

            T.AbstractButton {
                id: header
                width: parent.width
                implicitHeight: 56
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: storeCard.section.title
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: storeCard.expanded = !storeCard.expanded

                background: StateLayer {
                    radius: storeCard.radius
                    color: Theme.onSurface
                    hovered: header.hovered
                    pressed: header.down
                    focused: header.visualFocus
                }

                contentItem: Row {
                    leftPadding: 16
                    spacing: 12

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "expand_more"
                        color: Theme.onSurfaceVariant
                        rotation: storeCard.expanded ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 250 } }
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: storeCard.section.title
                        font: Theme.titleMedium
                        color: Theme.onSurface
                        Accessible.ignored: true
                    }
                }

                FocusRing {
                    visible: header.visualFocus
                    targetRadius: storeCard.radius
                }
            }

            Reveal {
                shown: storeCard.expanded

                Column {
                    x: 16
                    width: parent.width - 32
                    spacing: 8
                    // Room for the Id field's floating label.
                    topPadding: 12
                    bottomPadding: 16

                    M3TextField {
                        objectName: "productIdField"
                        width: parent.width
                        label: qsTr("Id")
                        text: storeCard.section.productId
                        onTextChanged: storeCard.section.productId = text
                    }

                    ToggleSwitch {
                        id: everyVariant
                        width: parent.width
                        text: qsTr("Trigger on every product variant?")
                        Accessible.name: text
                        checked: storeCard.section.everyVariant
                        onToggled: storeCard.section.everyVariant = checked
                    }

                    Reveal {
                        shown: !storeCard.section.everyVariant

                        Card {
                            width: parent.width
                            variant: "outlined"

                            Column {
                                width: parent.width
                                spacing: 16

                                Text {
                                    textFormat: Text.PlainText
                                    text: qsTr("Variants:")
                                    font: Theme.titleSmall
                                    color: Theme.onSurface
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                ListView {
                                    objectName: "variantFields"
                                    width: parent.width
                                    height: contentHeight
                                    interactive: false
                                    // Room for each field's floating label.
                                    spacing: 16
                                    model: storeCard.section.variants

                                    delegate: Item {
                                        id: variantRow

                                        required property int serial
                                        required property string text

                                        width: ListView.view.width
                                        height: variantField.height

                                        M3TextField {
                                            id: variantField
                                            objectName: "variantField"
                                            anchors.left: parent.left
                                            anchors.right: removeButton.left
                                            anchors.rightMargin: 4
                                            label: qsTr("Variant id")
                                            text: variantRow.text
                                            onTextChanged: storeCard.section.setVariant(variantRow.serial, text)
                                        }

                                        IconButton {
                                            id: removeButton
                                            anchors.right: parent.right
                                            anchors.verticalCenter: variantField.verticalCenter
                                            iconName: "remove"
                                            toolTip: qsTr("Remove variant")
                                            onClicked: storeCard.section.removeVariant(variantRow.serial)
                                        }
                                    }
                                }

                                IconButton {
                                    objectName: "addVariant"
                                    iconName: "add"
                                    toolTip: qsTr("Add variant")
                                    onClicked: storeCard.section.addVariant()
                                }
                            }
                        }
                    }
                }
            }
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
            Item {
                id: thumbnailBlock

                Layout.preferredWidth: page.blockWidth
                Layout.preferredHeight: implicitHeight
                Layout.alignment: Qt.AlignTop
                implicitHeight: uploadNote.height / 2 + thumbnailCard.height

                Card {
                    id: thumbnailCard
                    y: uploadNote.height / 2
                    width: parent.width
                    height: thumbnailView.height + 2 * padding
                    padding: 8

                    Loader {
                        id: thumbnailView
                        width: parent.width
                        height: width * 3 / 4

                        sourceComponent: AvatarImage {
                            objectName: "editThumbnail"
                            avatarId: editState.avatarId
                            fresh: editState.freshThumbnail
                            cached: false
                        }
                    }

                    CircularProgress {
                        objectName: "thumbnailUploading"
                        anchors.centerIn: thumbnailView
                        width: 64
                        height: 64
                        visible: editState.uploading
                    }
                }

                Card {
                    id: uploadNote
                    anchors.horizontalCenter: parent.horizontalCenter
                    padding: 8
                    variant: "filled"

                    Column {
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Upload Thumbnail")
                            font: Qt.font({ family: Theme.titleSmall.family, pixelSize: Theme.titleSmall.pixelSize,
                                            weight: Font.Bold })
                            color: Theme.onSurface
                            // The button over the block says it.
                            Accessible.ignored: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("will apply immediatly")
                            font: Theme.bodySmall
                            color: Theme.onSurfaceVariant
                            Accessible.ignored: true
                        }
                    }
                }

                // Over the cards, which would keep a press to themselves.
                T.AbstractButton {
                    id: thumbnailButton
                    objectName: "avatarThumbnail"

                    anchors.fill: parent
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Upload Thumbnail")
                    Accessible.description: qsTr("will apply immediatly")
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: thumbnailPicker.open()

                    background: Item {
                        Item {
                            x: thumbnailCard.x + thumbnailView.x + thumbnailCard.leftPadding
                            y: thumbnailCard.y + thumbnailView.y + thumbnailCard.topPadding
                            width: thumbnailView.width
                            height: thumbnailView.height

                            StateLayer {
                                color: Theme.onSurface
                                hovered: thumbnailButton.hovered
                                pressed: thumbnailButton.down
                                focused: thumbnailButton.visualFocus
                            }
                        }

                        Item {
                            x: thumbnailCard.x
                            y: thumbnailCard.y
                            width: thumbnailCard.width
                            height: thumbnailCard.height

                            FocusRing {
                                visible: thumbnailButton.visualFocus
                                targetRadius: thumbnailCard.radius
                            }
                        }
                    }
                }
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

                    Text {
                        textFormat: Text.PlainText
                        width: parent.width - warningIcon.width
                        text: qsTr(" Having a page url will result in the avatar appearing in the discovery tab")
                        font: Theme.bodyMedium
                        color: Theme.warning
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Column {
                    width: parent.width
                    spacing: 4

                    Text {
                        textFormat: Text.PlainText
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

            Text {
                id: headline
                textFormat: Text.PlainText
                width: parent.width
                leftPadding: 24
                rightPadding: 24
                topPadding: 24
                text: imageErrorDialog.title
                font: Theme.headlineSmall
                color: Theme.warning
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        contentItem: Text {
            textFormat: Text.PlainText
            bottomPadding: 24
            text: imageErrorDialog.text
            font: Theme.bodyMedium
            color: Theme.warning
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
