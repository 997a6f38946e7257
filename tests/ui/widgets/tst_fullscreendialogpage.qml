import QtQuick
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 500
    height: 400

    TestCase {
        id: testCase
        name: "FullScreenDialogPage"
        when: windowShown

        Finder { id: find }

        Component {
            id: stackComponent

            StackView {
                anchors.fill: parent
                initialItem: Item {}
            }
        }

        Component {
            id: pageComponent

            FullScreenDialogPage {
                title: "Upload avatar"
                property int closeRequests: 0
                onCloseRequested: closeRequests++

                Text { text: "Content" }
            }
        }

        function test_topBarHasTitleAndCloseControl() {
            const stack = createTemporaryObject(stackComponent, root)
            const page = stack.push(pageComponent, {}, StackView.Immediate)
            verify(find.byText(page, "Upload avatar").visible)
            const close = find.byName(page, "Close")
            verify(close && close.visible)
            // The content sits under the top bar.
            const content = find.byText(page, "Content")
            verify(content.mapToItem(page, 0, 0).y >= close.mapToItem(page, 0, close.height).y)

            mouseClick(close)
            compare(page.closeRequests, 1)
            // The page only asks; whoever pushed it pops it.
            compare(stack.depth, 2)
        }

        function test_escapeAsksToClose() {
            const stack = createTemporaryObject(stackComponent, root)
            const page = stack.push(pageComponent, {}, StackView.Immediate)
            page.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(page.closeRequests, 1)
        }
    }
}
