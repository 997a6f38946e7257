import QtQuick
import Vesk

// The home of the root page stack: the navigation rail and the chosen
// top-level page. Destinations follow the sign-in state.
Item {
    id: mainScreen
    objectName: "mainScreen"

    MainScreenState {
        id: screenState
    }

    // Placed by anchors: the layouts module is not loaded before the first
    // frame for a row this plain.
    Item {
        anchors.fill: parent

        NavigationRail {
            id: rail
            objectName: "navigationRail"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            destinations: screenState.destinations
            currentIndex: screenState.selectedIndex
            onDestinationActivated: index => screenState.selectedIndex = index
        }

        Rectangle {
            id: divider
            anchors.left: rail.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Theme.outlineVariant
        }

        Loader {
            id: page
            objectName: "mainPage"
            anchors.left: divider.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom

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
                const address = Pages.url(destination.key)
                if (address.toString() !== "")
                    setSource(address)
                else
                    setSource(Pages.url("placeholder"), { label: destination.label })
            }
        }
    }

    Component.onCompleted: screenState.restore()
}
