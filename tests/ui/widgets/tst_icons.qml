import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk

Item {
    id: root
    width: 200
    height: 200

    TestCase {
        id: testCase
        name: "Icon"
        when: windowShown

        Component {
            id: iconComponent
            Icon {}
        }

        function test_loads_data() {
            return ["home", "search", "person", "upload", "password", "group", "more_horiz", "close",
                    "content_copy", "refresh", "shuffle", "add", "check", "visibility", "visibility_off",
                    "logout", "settings", "arrow_back", "open_in_new", "error", "coffee", "info",
                    "image_not_supported_outlined"].map(n => ({ tag: n, name: n }))
        }

        function test_loads(data) {
            const icon = createTemporaryObject(iconComponent, root, { name: data.name })
            tryCompare(icon, "status", Image.Ready)
            compare(icon.implicitWidth, 24)
        }

        function test_drawnInItsColour() {
            const icon = createTemporaryObject(iconComponent, root, { name: "home", color: "#ff0000" })
            tryCompare(icon, "status", Image.Ready)
            waitForRendering(icon)
            const image = grabImage(icon)
            // Inside the left wall of the house, and the empty sky beside the roof.
            verify(Qt.colorEqual(image.pixel(7, 16), "#ff0000"), String(image.pixel(7, 16)))
            verify(!Qt.colorEqual(image.pixel(2, 2), "#ff0000"))

            icon.color = "#0000ff"
            waitForRendering(icon)
            verify(Qt.colorEqual(grabImage(icon).pixel(7, 16), "#0000ff"))
        }
    }
}
