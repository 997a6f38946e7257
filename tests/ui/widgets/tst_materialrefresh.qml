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
                property alias firstFrame: refresher.refreshOnFirstFrame
                property int runs: 0
                // How the page's reload goes: "waits" (the list loads until
                // the test settles it) or "at once" (done before it returns).
                property string reload: "waits"
                // The list's loading flag, which the indicator follows.
                property bool loading: false

                function settle() { loading = false }

                MaterialRefresh {
                    id: refresher
                    anchors.fill: parent
                    loading: page.loading
                    onRefreshRequested: {
                        page.runs++
                        if (page.reload === "waits")
                            page.loading = true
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
                { tag: "list that loads", reload: "waits" },
                { tag: "done at once", reload: "at once" },
            ]
        }

        function test_showRuns(data) {
            const page = createTemporaryObject(pageComponent, root, { reload: data.reload })
            page.refresher.show()
            compare(page.runs, 1)
            if (data.reload === "waits") {
                verify(page.refresher.refreshing)
                verify(indicator(page).visible)
                tryCompare(indicator(page).parent, "y", page.refresher.displacement)
                page.settle()
            }
            tryCompare(page.refresher, "refreshing", false)
            tryVerify(() => !indicator(page).visible)
        }

        // A load that starts elsewhere (the list reloads itself) shows the
        // indicator too, and only once a frame has shown the page does a
        // first-frame refresh ask.
        function test_followsTheListAndTheFirstFrame() {
            const page = createTemporaryObject(pageComponent, root)
            page.loading = true
            verify(page.refresher.refreshing)
            verify(indicator(page).visible)
            page.settle()
            tryVerify(() => !indicator(page).visible)
            compare(page.runs, 0)

            const first = createTemporaryObject(pageComponent, root, { firstFrame: true })
            compare(first.runs, 0)
            tryCompare(first, "runs", 1)
            verify(first.refresher.refreshing)
            first.settle()
            wait(200)
            compare(first.runs, 1)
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
