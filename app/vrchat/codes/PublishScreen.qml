import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The page of one redeemed code: the code, the avatar and its creator, and,
// while the code is unused, the agreement to VRChat's terms that starts its
// upload run. It follows the shared code list and leaves when its code is no
// longer in it; every close reloads that list.
TitledPage {
    id: page
    objectName: "publishScreen"

    // The code text, and the record the page was opened with ({code, used,
    // avatarName, avatarId}); the upload run takes the latter.
    property string code
    property var createdWith: null
    property bool agreed: false

    // The record as the latest list has it; null once it has left.
    property var record: VrcCodeState.findFromQml(code)
    readonly property bool closing: d.closing

    title: (record ? record.avatarName : createdWith ? createdWith.avatarName : "") + qsTr(" by ") + linkState.creator
    fitTitle: true
    Accessible.role: Accessible.Pane
    Accessible.name: title

    onRecordChanged: if (!record) close()
    onCodeChanged: record = VrcCodeState.findFromQml(code)

    Connections {
        target: VrcCodeState
        function onChanged() { page.record = VrcCodeState.findFromQml(page.code) }
    }

    function close() {
        if (d.closing)
            return
        d.closing = true
        const view = page.StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    // Back from a page opened on top (the upload run) while the code left
    // the list meanwhile.
    StackView.onActivated: if (d.closing) { d.closing = false; close() }
    StackView.onRemoved: VrcCodeState.reload()

    QtObject {
        id: d
        property bool closing: false
    }

    CodeLinkState {
        id: linkState
        objectName: "codeLinkState"
        code: page.code
        Component.onCompleted: start()
        onFailedChanged: if (failed && !d.closing) failedDialog.open()
    }

    // The upload run's page, built when the run starts.
    readonly property url uploadingPage: Pages.url("uploading")

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: page.record !== null
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            x: Math.round((scroller.width - width) / 2)
            y: 24
            // The thumbnail is 450 wide inside its card's padding.
            width: Math.min(450 + 2 * thumbnailCard.padding, scroller.width - 48)
            spacing: 16

            ClipboardField {
                objectName: "codeField"
                Layout.fillWidth: true
                label: qsTr("Code")
                text: page.code
                value: page.code
            }

            Card {
                id: thumbnailCard
                Layout.fillWidth: true
                Layout.preferredHeight: thumbnail.height + 2 * padding
                padding: 8

                AvatarImage {
                    id: thumbnail
                    objectName: "publishThumbnail"
                    width: parent.width
                    avatarId: page.record ? page.record.avatarId : -1
                }
            }

            RowLayout {
                objectName: "agreementRow"
                Layout.fillWidth: true
                visible: page.record !== null && !page.record.used
                spacing: 0

                CheckBox {
                    id: agreement
                    objectName: "agreeCheckBox"
                    checked: page.agreed
                    onToggled: page.agreed = checked
                    Accessible.name: qsTr("You agree to Vrchats Terms of service")
                }

                PlainText {
                    text: qsTr("You agree to Vrchats ")
                    font: Theme.bodyLarge
                    color: Theme.onSurface

                    // The sentence ticks the box too, as a label would.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            agreement.toggle()
                            page.agreed = agreement.checked
                        }
                    }
                }

                TextButton {
                    objectName: "termsLink"
                    text: qsTr("Terms of service")
                    font: Qt.font({ family: Theme.labelLarge.family, pixelSize: Theme.labelLarge.pixelSize,
                                    weight: Theme.labelLarge.weight, underline: true,
                                    capitalization: Font.MixedCase })
                    leftPadding: 4
                    rightPadding: 4
                    onClicked: UrlLauncher.openOrReport(linkState.vrchatLegalUrl)
                }

                Item { Layout.fillWidth: true }
            }

            FilledButton {
                objectName: "startUpload"
                Layout.fillWidth: true
                visible: page.record !== null && !page.record.used
                text: qsTr("Start upload")
                iconName: "upload"
                enabled: page.agreed
                onClicked: {
                    const view = page.StackView.view
                    if (view && page.createdWith)
                        view.push(uploadingPage, {
                            avatarName: page.createdWith.avatarName,
                            avatarId: page.createdWith.avatarId,
                            code: page.createdWith.code
                        })
                }
            }

            PlainText {
                objectName: "uploadedNote"
                Layout.alignment: Qt.AlignHCenter
                visible: page.record !== null && page.record.used
                text: qsTr("Avatar has been uploaded")
                font: Theme.titleMedium
                color: Theme.onSurface
            }
        }
    }

    CircularProgress {
        objectName: "detailsProgress"
        anchors.centerIn: parent
        visible: linkState.loading && page.record !== null
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Loading")
    }

    AvatarDetailsFailedDialog {
        id: failedDialog
        parent: page.contentItem
        onReturnRequested: page.close()
    }
}
