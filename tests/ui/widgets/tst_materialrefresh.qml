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
        name: "MaterialRefresh"
        when: windowShown

        Finder { id: find }

        Component {
            id: pageComponent

            Item {
                id: page
                width: root.width
                height: root.height

                property alias refresher: refresher
                property alias list: list
                property int runs: 0
                property var settle: null
                // What refresh hands back: "promise" (settled by the test),
                // "task" (a QCoro task from C++) or "nothing".
                property string returns: "promise"

                MaterialRefresh {
                    id: refresher
                    anchors.fill: parent
                    refresh: () => {
                        page.runs++
                        if (page.returns === "promise")
                            return new Promise(resolve => page.settle = resolve)
                        if (page.returns === "task")
                            return Settings.resetLocationFromQml()
                        return undefined
                    }

                    ListView {
                        id: list
                        anchors.fill: parent
                        model: 30
                        delegate: Rectangle {
                            required property int index
                            width: ListView.view.width
                            height: 40
                            color: index % 2 ? "#eeeeee" : "#dddddd"
                        }
                    }
                }
            }
        }

        function cleanup() {
            if (Settings.brightness !== Settings.Light) {
                Settings.setBrightness(Settings.Light)
                wait(Theme.changeDuration + 100)
            }
        }

        function pullDown(list, distance) {
            const x = list.width / 2
            let y = 40
            mousePress(list, x, y)
            const steps = 20
            for (let i = 1; i <= steps; ++i)
                mouseMove(list, x, y + distance * i / steps, 10, Qt.LeftButton)
            mouseRelease(list, x, y + distance, Qt.LeftButton)
        }

        function indicator(page) {
            return find.byObjectName(page, "refreshIndicator")
        }

        function test_pullPastTheTopRefreshesOnce() {
            const page = createTemporaryObject(pageComponent, root)
            pullDown(page.list, 300)
            compare(page.runs, 1)
            verify(page.refresher.refreshing)
            verify(indicator(page).visible)
            // It waits at its settling distance below the top until done.
            tryCompare(indicator(page).parent, "y", page.refresher.displacement)

            page.settle()
            tryCompare(page.refresher, "refreshing", false)
            tryVerify(() => !indicator(page).visible)
            wait(200)
            compare(page.runs, 1)
        }

        function test_smallPullDoesNothing() {
            const page = createTemporaryObject(pageComponent, root)
            pullDown(page.list, 60)
            compare(page.runs, 0)
            verify(!page.refresher.refreshing)
            tryVerify(() => !indicator(page).visible)
        }

        function test_pullWhileRefreshingDoesNotStartAnother() {
            const page = createTemporaryObject(pageComponent, root)
            page.refresher.show()
            compare(page.runs, 1)
            tryVerify(() => !page.list.moving)
            pullDown(page.list, 300)
            page.refresher.show()
            compare(page.runs, 1)
            page.settle()
            tryCompare(page.refresher, "refreshing", false)
        }

        function test_showRuns_data() {
            return [
                { tag: "promise", returns: "promise" },
                { tag: "QCoro task", returns: "task" },
                { tag: "nothing", returns: "nothing" },
            ]
        }

        function test_showRuns(data) {
            const page = createTemporaryObject(pageComponent, root, { returns: data.returns })
            page.refresher.show()
            compare(page.runs, 1)
            if (data.returns === "promise") {
                verify(page.refresher.refreshing)
                verify(indicator(page).visible)
                tryCompare(indicator(page).parent, "y", page.refresher.displacement)
                page.settle()
            } else if (data.returns === "task") {
                // The task completes on a later turn of the event loop.
                verify(page.refresher.refreshing)
            }
            tryCompare(page.refresher, "refreshing", false)
            tryVerify(() => !indicator(page).visible)
        }

        function test_coloursFollowTheTheme() {
            const page = createTemporaryObject(pageComponent, root)
            page.refresher.show()
            const circle = indicator(page)
            const spinner = find.byObjectName(page, "refreshSpinner")
            verify(Qt.colorEqual(circle.color, Theme.secondary))
            verify(Qt.colorEqual(spinner.color, Theme.onSecondary))
            compare(spinner.strokeWidth, 2.5)

            const lightSecondary = String(GlobalTheme.secondary)
            Settings.setBrightness(Settings.Dark)
            verify(!Qt.colorEqual(GlobalTheme.secondary, lightSecondary))
            wait(Theme.changeDuration + 100)
            verify(Qt.colorEqual(circle.color, GlobalTheme.secondary))
            verify(Qt.colorEqual(spinner.color, GlobalTheme.onSecondary))
            page.settle()
        }

        function test_givenColoursWin() {
            const page = createTemporaryObject(pageComponent, root)
            page.refresher.color = "#112233"
            page.refresher.backgroundColor = "#445566"
            page.refresher.show()
            verify(Qt.colorEqual(indicator(page).color, "#445566"))
            verify(Qt.colorEqual(find.byObjectName(page, "refreshSpinner").color, "#112233"))
            page.settle()
        }
    }
}
