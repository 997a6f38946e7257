import QtQuick
import QtQuick.Layouts
import Vesk

// The home of the root page stack: the navigation rail and the chosen
// top-level page. Destinations follow the sign-in state.
Item {
    id: mainScreen
    objectName: "mainScreen"

    MainScreenState {
        id: screenState
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            id: rail
            objectName: "navigationRail"
            Layout.fillHeight: true
            destinations: screenState.destinations
            currentIndex: screenState.selectedIndex
            onDestinationActivated: index => screenState.selectedIndex = index
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: Theme.outlineVariant
        }

        Loader {
            id: page
            objectName: "mainPage"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The destination's page, from the table of destinations. A page
            // is built from scratch each time it is chosen again.
            readonly property var destination: {
                const list = screenState.destinations
                return screenState.selectedIndex < list.length ? list[screenState.selectedIndex] : null
            }
            property string key: screenState.selectedKey
            property string shownKey
            onKeyChanged: show()
            Component.onCompleted: show()

            function show() {
                // The first value of the key may arrive by its change signal
                // as well as at completion: one page per choice.
                if (key === shownKey)
                    return
                shownKey = key
                source = ""
                if (!destination)
                    return
                if (destination.page !== "")
                    setSource(Qt.resolvedUrl("../" + destination.page))
                else
                    setSource(Qt.resolvedUrl("PlaceholderScreen.qml"), { label: destination.label })
            }
        }
    }

    Component.onCompleted: screenState.restore()
}
