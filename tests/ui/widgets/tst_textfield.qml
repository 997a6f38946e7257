import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 400
    height: 300

    TestCase {
        id: testCase
        name: "M3TextField"
        when: windowShown

        Finder { id: find }

        Component {
            id: fieldComponent

            M3TextField {
                x: 20
                y: 20
                width: 300
                label: "Password"
                property int accepts: 0
                onAccepted: accepts++
            }
        }

        function test_enterAccepts() {
            const field = createTemporaryObject(fieldComponent, root)
            const input = find.byName(field, "Password")
            mouseClick(input)
            verify(input.activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(field.text, "a")
            compare(field.accepts, 1)
        }

        function test_errorTextShownUnderTheField() {
            const field = createTemporaryObject(fieldComponent, root)
            const heightWithout = field.height
            field.errorText = "Wrong password"
            const error = find.byText(field, "Wrong password")
            verify(error && error.visible)
            const input = find.byName(field, "Password")
            verify(error.mapToItem(field, 0, 0).y >= input.mapToItem(field, 0, input.height).y)
            verify(field.height > heightWithout)
            compare(error.color, Theme.error)

            field.errorText = ""
            verify(!error.visible)
            compare(field.height, heightWithout)
        }

        function test_passwordIsMaskedUntilRevealed() {
            const field = createTemporaryObject(fieldComponent, root, { password: true, text: "secret" })
            const input = find.byName(field, "Password")
            compare(input.echoMode, TextInput.Password)
            verify(input.displayText !== "secret")

            mouseClick(find.byName(field, "Show password"))
            compare(input.echoMode, TextInput.Normal)
            compare(input.displayText, "secret")
            const hide = find.byName(field, "Hide password")
            verify(hide)
            mouseClick(hide)
            compare(input.echoMode, TextInput.Password)
        }

        function test_readOnlyKeepsItsText() {
            const field = createTemporaryObject(fieldComponent, root, { readOnly: true, text: "fixed" })
            const input = find.byName(field, "Password")
            mouseClick(input)
            keyClick(Qt.Key_B)
            compare(field.text, "fixed")
        }
    }
}
