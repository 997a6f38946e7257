import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 400
    height: 200

    TestCase {
        id: testCase
        name: "HoverToolTip"
        when: windowShown

        Finder { id: find }

        Component {
            id: buttonComponent
            IconButton {
                x: 20
                y: 20
                iconName: "settings"
                toolTip: "Settings"
            }
        }

        // Tooltips open in the window's overlay, outside the button. The
        // lazy holder carries the text too, and is no label.
        function label(text) {
            return find.first(root.Window.contentItem,
                              item => item.text === text && item.objectName !== "hoverToolTip")
        }
        function shownLabel(text) {
            const found = label(text)
            return found && found.visible ? found : null
        }

        function test_builtWhenFirstHoveredAndShownBelow() {
            const button = createTemporaryObject(buttonComponent, root)
            const lazy = find.byObjectName(button, "hoverToolTip")
            verify(lazy)
            compare(lazy.item, null)
            compare(label("Settings"), null)

            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => shownLabel("Settings") !== null, 3000)
            const shown = shownLabel("Settings")
            const top = shown.mapToItem(root, 0, 0).y
            verify(top >= button.y + button.height, "the tooltip sits below its button")

            mouseMove(root, root.width - 5, root.height - 5)
            tryVerify(() => shownLabel("Settings") === null, 3000)
            // Kept, and shown again on the next hover.
            verify(lazy.item !== null)
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => shownLabel("Settings") !== null, 3000)
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function test_noTextNoToolTip() {
            const button = createTemporaryObject(buttonComponent, root, { toolTip: "" })
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.hovered)
            wait(800)
            compare(find.byObjectName(button, "hoverToolTip").item, null)
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function test_textGivenLaterIsShown() {
            const button = createTemporaryObject(buttonComponent, root, { toolTip: "" })
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.hovered)
            button.toolTip = "Refresh"
            tryVerify(() => shownLabel("Refresh") !== null, 3000)
            mouseMove(root, root.width - 5, root.height - 5)
        }
    }
}
