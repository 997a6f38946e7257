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
        name: "ElevatedButton"
        when: windowShown

        Finder { id: find }

        Component {
            id: buttonComponent
            ElevatedButton {
                x: 20
                y: 20
                text: "Create avatar"
                property int clicks: 0
                onClicked: clicks++
            }
        }

        function cleanup() {
            Settings.setBrightness(Settings.Light)
            wait(Theme.changeDuration + 100)
        }

        function containerOf(button) {
            return find.byObjectName(button.background, "container")
        }

        function test_backgroundIsTheButtonColourInEveryState() {
            const button = createTemporaryObject(buttonComponent, root)
            const container = containerOf(button)
            verify(container)
            verify(Qt.colorEqual(container.color, Theme.buttonColor))

            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.hovered)
            verify(Qt.colorEqual(container.color, Theme.buttonColor))

            mousePress(button)
            verify(button.pressed)
            verify(Qt.colorEqual(container.color, Theme.buttonColor))
            mouseRelease(button)

            button.enabled = false
            verify(Qt.colorEqual(container.color, Theme.buttonColor))
        }

        function test_followsTheBrightness() {
            const button = createTemporaryObject(buttonComponent, root)
            const container = containerOf(button)
            const light = String(GlobalTheme.buttonColor)
            Settings.setBrightness(Settings.Dark)
            // Compared as #rrggbb text: GlobalTheme holds this colour in HSL,
            // and colours of different specs never compare equal.
            verify(String(GlobalTheme.buttonColor) !== light)
            tryVerify(() => String(container.color) === String(GlobalTheme.buttonColor), 1000)
            verify(Qt.colorEqual(container.color, Theme.buttonColor))
        }

        function test_labelAppearsAsWritten() {
            const button = createTemporaryObject(buttonComponent, root)
            compare(button.Accessible.name, "Create avatar")
            const label = find.byText(button.contentItem, "Create avatar")
            verify(label)
            compare(label.font.capitalization, Font.MixedCase)
            compare(label.font.family, Theme.fontFamily)
        }

        function test_activatedByMouseAndKeyboard_data() {
            return [
                { tag: "click", key: 0 },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }

        function test_activatedByMouseAndKeyboard(data) {
            const button = createTemporaryObject(buttonComponent, root)
            if (data.key === 0) {
                mouseClick(button)
            } else {
                button.forceActiveFocus(Qt.TabFocusReason)
                verify(button.visualFocus)
                keyClick(data.key)
            }
            compare(button.clicks, 1)
        }
    }
}
