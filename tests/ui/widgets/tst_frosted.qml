import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 300
    height: 300

    TestCase {
        id: testCase
        name: "Frosted"
        when: windowShown

        Finder { id: find }

        Component {
            id: frostedComponent

            Item {
                anchors.fill: parent
                property alias panel: panel
                property alias image: image

                Rectangle {
                    id: image
                    anchors.fill: parent
                    color: "#204080"
                }

                Frosted {
                    id: panel
                    x: 50
                    y: 60
                    width: 120
                    height: 40
                    radius: 15
                    blur: 5
                    color: "grey"
                    backdrop: image

                    Text { text: "Avatar name" }
                }
            }
        }

        function test_childCentredOnA10PercentTint() {
            const page = createTemporaryObject(frostedComponent, root)
            const child = find.byText(page.panel, "Avatar name")
            const centre = child.mapToItem(page.panel, child.width / 2, child.height / 2)
            fuzzyCompare(centre.x, page.panel.width / 2, 1)
            fuzzyCompare(centre.y, page.panel.height / 2, 1)

            const tint = find.byObjectName(page.panel, "tint")
            compare(tint.radius, 15)
            fuzzyCompare(tint.color.a, 0.1, 0.01)
            verify(Qt.colorEqual(Qt.rgba(tint.color.r, tint.color.g, tint.color.b, 1), "grey"))
        }
    }
}
