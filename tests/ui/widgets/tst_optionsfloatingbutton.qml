import QtQuick
// Loads the Material style, as the application does.
import QtQuick.Controls
import QtTest
import Vesk
import "../helpers"

Item {
    id: root
    width: 400
    height: 400

    TestCase {
        id: testCase
        name: "OptionsFloatingButton"
        when: windowShown

        Finder { id: find }

        Component {
            id: pageComponent

            Item {
                id: page
                width: root.width
                height: root.height
                property int refreshes: 0
                property int redeems: 0

                // Anchored by its top on purpose: only the reserved room above
                // the main button keeps it from moving when the options unfold.
                OptionsFloatingButton {
                    x: 300
                    y: 20
                    options: [
                        Fab { iconName: "refresh"; toolTip: "Refresh"; onClicked: page.refreshes++ },
                        Fab { iconName: "add"; toolTip: "Redeem code"; onClicked: page.redeems++ }
                    ]
                }
            }
        }

        function mainButton(page) {
            return find.byName(page, "Show options") || find.byName(page, "Close options")
        }

        function test_startsClosedWithTheOptionsHidden() {
            const page = createTemporaryObject(pageComponent, root)
            const main = mainButton(page)
            compare(main.Accessible.name, "Show options")
            compare(find.byName(page, "Refresh").visible, false)
            compare(find.byName(page, "Redeem code").visible, false)
        }

        function test_pressingFlipsTheNameAndTheOptions() {
            const page = createTemporaryObject(pageComponent, root)
            const main = mainButton(page)
            const refresh = find.byName(page, "Refresh")

            mouseClick(main)
            compare(main.Accessible.name, "Close options")
            tryVerify(() => refresh.visible && refresh.opacity === 1 && refresh.parent.opacity === 1)
            verify(find.byName(page, "Redeem code").visible)

            mouseClick(main)
            compare(main.Accessible.name, "Show options")
            tryVerify(() => !refresh.visible)
            verify(!find.byName(page, "Redeem code").visible)
        }

        function test_mainButtonStaysPut() {
            const page = createTemporaryObject(pageComponent, root)
            const main = mainButton(page)
            const closed = main.mapToItem(page, 0, 0)

            mouseClick(main)
            const refresh = find.byName(page, "Refresh")
            tryVerify(() => refresh.visible)
            const open = main.mapToItem(page, 0, 0)
            compare(open.x, closed.x)
            compare(open.y, closed.y)
            // The options unfold above it, not over it.
            verify(refresh.mapToItem(page, 0, refresh.height).y <= open.y)
        }

        function test_choosingAnOptionKeepsItOpen() {
            const page = createTemporaryObject(pageComponent, root)
            const main = mainButton(page)
            mouseClick(main)
            const refresh = find.byName(page, "Refresh")
            tryVerify(() => refresh.visible && refresh.parent.opacity === 1)

            mouseClick(refresh)
            compare(page.refreshes, 1)
            compare(main.Accessible.name, "Close options")
            wait(150)
            verify(refresh.visible)

            mouseClick(find.byName(page, "Redeem code"))
            compare(page.redeems, 1)
            verify(refresh.visible)
        }

        function test_keyboard() {
            const page = createTemporaryObject(pageComponent, root)
            const main = mainButton(page)
            main.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(main.Accessible.name, "Close options")
            keyClick(Qt.Key_Space)
            compare(main.Accessible.name, "Show options")
        }
    }
}
