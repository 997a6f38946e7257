import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 600
    height: 400

    TestCase {
        id: testCase
        name: "ClipboardField"
        when: windowShown

        Finder { id: find }

        Component {
            id: pageComponent

            Rectangle {
                width: root.width
                height: root.height
                color: "#3060c0"

                ClipboardField {
                    x: 20
                    y: 20
                    width: 300
                    label: "Code"
                    text: "ABCD-1234 (shown)"
                    value: "ABCD-1234"
                }
            }
        }

        function windowRoot() {
            return root.Window.window.contentItem
        }

        function copiedNote() {
            return find.byText(windowRoot(), "Copied to clipboard")
        }

        function init() {
            Clipboard.setText("something else")
        }

        function cleanup() {
            // Close any sheet left open so that the next case starts clean.
            keyClick(Qt.Key_Escape)
            tryVerify(() => !copiedNote() || !copiedNote().visible)
        }

        function test_showsTheTextUnderTheLabel() {
            const page = createTemporaryObject(pageComponent, root)
            const field = find.byName(page, "Code")
            verify(field)
            verify(find.byText(field, "ABCD-1234 (shown)"))
            verify(find.byText(field, "Code"))
        }

        function test_copiesTheValue_data() {
            return [
                { tag: "click", key: 0 },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }

        function test_copiesTheValue(data) {
            const page = createTemporaryObject(pageComponent, root)
            const field = find.byName(page, "Code")
            verify(!copiedNote() || !copiedNote().visible)
            if (data.key === 0) {
                mouseClick(field)
            } else {
                field.forceActiveFocus(Qt.TabFocusReason)
                keyClick(data.key)
            }
            compare(Clipboard.text(), "ABCD-1234")
            tryVerify(() => copiedNote() && copiedNote().visible)
        }

        function test_copiedNoteLeavesThePageUndimmed() {
            const page = createTemporaryObject(pageComponent, root)
            const field = find.byName(page, "Code")
            waitForRendering(page)
            const before = grabImage(page).pixel(500, 60)

            mouseClick(field)
            tryVerify(() => copiedNote() && copiedNote().visible)
            // Let the sheet finish rising before looking at the page.
            wait(400)
            waitForRendering(page)
            const after = grabImage(page).pixel(500, 60)
            verify(Qt.colorEqual(after, before), after + " != " + before)
            verify(Qt.colorEqual(after, "#3060c0"))
        }
    }
}
