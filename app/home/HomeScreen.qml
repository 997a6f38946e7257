import QtQuick
import QtQuick.Templates as T
import Vesk

// The first top-level page: the name and motto, a notice when the service
// reports another version, the donation and terms links, and the way to the
// settings page. Built anew each time Home is chosen, which checks the
// version again.
Rectangle {
    id: page
    objectName: "homeScreen"

    readonly property real margin: 24

    color: Theme.surface

    HomeScreenState {
        id: screenState
        objectName: "homeState"
        Component.onCompleted: startVersionCheck()
    }


    function openSettings() {
        const stack = RootStack.of(page) as T.StackView
        if (stack)
            stack.push(Pages.url("settings"))
    }

    // First in the page's items: Tab follows their order, and this is the
    // top of the page.
    IconButton {
        objectName: "settingsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        z: 1
        iconName: "settings"
        Accessible.name: qsTr("Settings")
        onClicked: page.openSettings()
    }

    Column {
        id: centred

        anchors.centerIn: parent
        anchors.verticalCenterOffset: -bottomBlock.height / 2
        width: parent.width - 2 * page.margin
        spacing: 16

        PlainText {
            width: parent.width
            text: qsTr("Vesk Vovaredu")
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 72
            font.weight: 700
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
        }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("Making uploading simple")
            color: Theme.onSurfaceVariant
            font: Theme.headlineSmall
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Item {
            id: notice
            objectName: "versionNotice"

            readonly property string text: qsTr("New version available: ") + screenState.latestVersion
            readonly property Card card: noticeCard.item as Card

            anchors.horizontalCenter: parent.horizontalCenter
            visible: screenState.hasLatestVersion
            width: card ? Math.min(parent.width, card.implicitWidth) : 0
            height: card ? card.implicitHeight : 0

            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: UrlLauncher.open(screenState.downloadUrl)
            // A button for the keyboard too: Tab reaches it, Enter or Space opens.
            activeFocusOnTab: true
            Keys.onReturnPressed: UrlLauncher.open(screenState.downloadUrl)
            Keys.onEnterPressed: UrlLauncher.open(screenState.downloadUrl)
            Keys.onSpacePressed: UrlLauncher.open(screenState.downloadUrl)

            // Built once there is a version to tell of: most starts have none.
            Loader {
                id: noticeCard
                anchors.fill: parent
                active: screenState.hasLatestVersion
                sourceComponent: Card {
                    id: noticeBox

                    Text {
                        // Qt 6.4.2 cannot create a Loader's component from a file with
                        // `pragma ComponentBehavior: Bound`, and its qmllint sees none of the
                        // file's ids in a component without it: the lines using them say so.
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, notice.parent.width - noticeBox.leftPadding - noticeBox.rightPadding) // qmllint disable unqualified
                        text: notice.text // qmllint disable unqualified
                        color: Theme.tertiary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleMedium.pixelSize
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: UrlLauncher.open(screenState.downloadUrl)
            }
            FocusRing {
                visible: notice.activeFocus
                targetRadius: notice.card ? notice.card.radius : 0
            }
        }
    }

    Column {
        id: bottomBlock

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: page.margin
        spacing: 8

        ElevatedButton {
            objectName: "kofiButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Support me on Ko-fi")
            iconName: "coffee"
            containerColor: Theme.kofi
            disabledContainerColor: Theme.kofi
            contentColor: Theme.kofiContent
            onClicked: UrlLauncher.openOrReport(screenState.kofiUrl)
        }

        // One line, shrunk as a whole when the page is too narrow for it.
        Item {
            width: parent.width
            height: termsLine.implicitHeight * termsLine.scale

            Row {
                id: termsLine

                anchors.centerIn: parent
                scale: Math.min(1, parent.width / implicitWidth)

                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("By using this app you agree to our ")
                    color: Theme.onSurface
                    font: Theme.bodyMedium
                }

                TextButton {
                    objectName: "termsButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Terms of Service")
                    leftPadding: 4
                    rightPadding: 4
                    // Mixed case set explicitly, as the theme's styles do, so
                    // that the style cannot upper-case the label.
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.bodyMedium.pixelSize,
                                    weight: Font.Medium, underline: true, capitalization: Font.MixedCase })
                    onClicked: UrlLauncher.open(screenState.termsUrl)
                }
            }
        }
    }

}
