import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk

// The root of the window's content: the root page stack with the main page
// as its home, the theme, and the page that incoming links open.
Item {
    id: root

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    StackView {
        id: pageStack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: MainScreen {}

        // Link pages are full-screen dialogs: they rise from the bottom and
        // fall back when closed.
        pushEnter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "y"; from: pageStack.height * 0.1; to: 0; duration: 250; easing.type: Easing.OutCubic }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
            }
        }
        pushExit: Transition {}
        popEnter: Transition {}
        popExit: Transition {
            ParallelAnimation {
                NumberAnimation { property: "y"; from: 0; to: pageStack.height * 0.1; duration: 200; easing.type: Easing.InCubic }
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 }
            }
        }
    }

    MyAppState {
        id: appState
        pageStack: pageStack
        // Built when first needed, not at start.
        onUploadPageRequested: code => pageStack.push(Pages.url("linkUpload"), { code: code })
    }

    // The upload run of one redeemed code, by its avatar name, listing id
    // and code text.
    function openUploadPage(name, id, code) {
        return pageStack.push(Pages.url("uploading"),
                              { avatarName: name, avatarId: id, code: code })
    }

    // Errors that have no place of their own on a page. Built with the
    // first message, not at start, and kept so that each message fades out.
    Loader {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 48, 560)
        z: 90
        active: ErrorSurface.message !== ""
        onLoaded: active = true
        source: Pages.url("snackbar")
    }

    // Built when the secure store first has a problem, and kept.
    Loader {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 720)
        z: 100
        active: Settings.storeProblem !== ""
        onLoaded: active = true
        source: Pages.url("storeProblemBanner")
    }

    Component.onCompleted: appState.initDeepLinks()
}
