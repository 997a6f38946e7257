import QtQuick
import QtQuick.Controls
import Vesk

// The page a link to a code opens, over everything else: a full-screen
// dialog that rises from the bottom and falls back when closed.
FullScreenDialogPage {
    id: dialogPage
    objectName: "linkUploadPage"

    property string code

    // The title shows only while a VRChat account is signed in; the close
    // control stays so that the page can always be left.
    title: VrcUser.signedIn ? qsTr("Quick upload") : ""
    onCloseRequested: {
        const stack = StackView.view
        if (stack && stack.currentItem === dialogPage)
            stack.pop()
    }
    // The upload run it started has returned. (Qt 6.4's type description
    // declares callLater as a property.)
    StackView.onActivated: if (linkScreen.uploadStarted) Qt.callLater(dialogPage.closeRequested) // qmllint disable type

    LinkUploadScreen {
        id: linkScreen
        anchors.fill: parent
        code: dialogPage.code
        onCloseRequested: dialogPage.closeRequested()
    }
}
