import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 300
    height: 400

    TestCase {
        id: testCase
        name: "NavigationRail"
        when: windowShown

        Finder { id: find }

        Component {
            id: railComponent

            NavigationRail {
                id: rail
                height: root.height
                property var activated: []
                destinations: [
                    { label: "Home", icon: "home" },
                    { label: "Discovery", icon: "search" },
                    { label: "Profile", icon: "person" }
                ]
                onDestinationActivated: index => {
                    activated = activated.concat([index])
                    currentIndex = index
                }
            }
        }

        function indicatorShown(destination) {
            return find.byObjectName(destination, "indicator").opacity === 1
        }

        function test_layout() {
            const rail = createTemporaryObject(railComponent, root)
            compare(rail.width, 80)
            const home = find.byName(rail, "Home")
            const discovery = find.byName(rail, "Discovery")
            verify(home && discovery)
            // Destinations stack from the top, each with its label under the icon.
            verify(discovery.y > home.y)
            verify(find.byText(home.background, "Home").y >= 32)
            tryVerify(() => indicatorShown(home))
            verify(!indicatorShown(discovery))
            verify(home.Accessible.selected)
        }

        function test_mouseActivation() {
            const rail = createTemporaryObject(railComponent, root)
            const profile = find.byName(rail, "Profile")
            mouseClick(profile)
            compare(rail.activated, [2])
            compare(rail.currentIndex, 2)
            verify(profile.Accessible.selected)
            verify(!find.byName(rail, "Home").Accessible.selected)
            tryVerify(() => indicatorShown(profile))
        }

        function test_keyboardActivation_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }

        function test_keyboardActivation(data) {
            const rail = createTemporaryObject(railComponent, root)
            const home = find.byName(rail, "Home")
            const discovery = find.byName(rail, "Discovery")
            home.forceActiveFocus(Qt.TabFocusReason)
            verify(home.visualFocus)

            keyClick(Qt.Key_Down)
            verify(discovery.activeFocus)
            verify(discovery.visualFocus)
            // Moving the focus alone selects nothing.
            compare(rail.activated, [])

            keyClick(data.key)
            compare(rail.activated, [1])
            compare(rail.currentIndex, 1)
        }

        function test_arrowKeysStopAtTheEnds() {
            const rail = createTemporaryObject(railComponent, root)
            const home = find.byName(rail, "Home")
            const profile = find.byName(rail, "Profile")
            home.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Up)
            verify(home.activeFocus)
            keyClick(Qt.Key_End)
            verify(profile.activeFocus)
            keyClick(Qt.Key_Down)
            verify(profile.activeFocus)
            keyClick(Qt.Key_Home)
            verify(home.activeFocus)
        }
    }
}
