import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 800
    height: 500

    TestCase {
        id: testCase
        name: "DialogsAndSheets"
        when: windowShown

        Finder { id: find }

        Component {
            id: dialogComponent

            M3Dialog {
                id: dialog
                title: "Create New Avatar?"
                text: "A new listing is created."
                property int created: 0
                actions: [
                    TextButton { text: "Cancel"; onClicked: dialog.reject() },
                    TextButton { text: "Create"; onClicked: { dialog.created++; dialog.accept() } }
                ]
            }
        }

        Component {
            id: sheetComponent

            BottomSheet {
                maxWidth: 400
                Text { text: "Sheet content" }
            }
        }

        function overlay() {
            return root.Window.window.contentItem
        }

        function test_dialogShowsTitleTextAndActions() {
            const dialog = createTemporaryObject(dialogComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true)
            verify(find.byText(overlay(), "Create New Avatar?").visible)
            verify(find.byText(overlay(), "A new listing is created.").visible)
            const create = find.byName(overlay(), "Create")
            const cancel = find.byName(overlay(), "Cancel")
            verify(create && cancel)
            // Actions sit below the text, in order, at the end of the row.
            verify(cancel.mapToItem(null, 0, 0).x < create.mapToItem(null, 0, 0).x)
            const text = find.byText(overlay(), "A new listing is created.")
            verify(create.mapToItem(null, 0, 0).y > text.mapToItem(null, 0, text.height).y)

            mouseClick(create)
            compare(dialog.created, 1)
            tryCompare(dialog, "visible", false)
        }

        function test_escapeRejectsTheDialog() {
            const dialog = createTemporaryObject(dialogComponent, root)
            let rejected = 0
            dialog.rejected.connect(() => rejected++)
            dialog.open()
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            compare(rejected, 1)
            tryCompare(dialog, "visible", false)
        }

        function test_sheetRisesFromTheBottomWithinItsWidth() {
            const sheet = createTemporaryObject(sheetComponent, root)
            compare(sheet.dim, false)
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.width, 400)
            compare(sheet.x, (root.width - 400) / 2)
            compare(sheet.y + sheet.height, root.height)
            verify(find.byText(overlay(), "Sheet content").visible)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        function test_draggingTheHandleDownCloses() {
            const sheet = createTemporaryObject(sheetComponent, root)
            sheet.open()
            tryCompare(sheet, "opened", true)
            const x = root.width / 2
            const y = sheet.y + 18
            mousePress(root, x, y)
            for (let i = 1; i <= 10; ++i)
                mouseMove(root, x, y + i * 10, 10, Qt.LeftButton)
            mouseRelease(root, x, y + 100, Qt.LeftButton)
            tryCompare(sheet, "visible", false)
        }
    }
}
