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
            // A new component for every change of destination: a page is
            // built from scratch each time it is chosen again.
            sourceComponent: pageFor(key)
            property string key: screenState.selectedKey
            onKeyChanged: { sourceComponent = null; sourceComponent = pageFor(key) }

            function pageFor(key) {
                return key === "home" ? homePage : key === "discovery" ? discoveryPage
                     : key === "profile" ? profilePage : key === "upload" ? uploadPage : placeholderPage
            }
        }
    }

    Component {
        id: homePage
        HomeScreen {}
    }

    Component {
        id: discoveryPage
        DiscoveryScreen {}
    }

    Component {
        id: profilePage
        ProfileScreen {}
    }

    Component {
        id: uploadPage
        UploadScreen {}
    }

    Component {
        id: placeholderPage
        PlaceholderScreen {
            label: {
                const list = screenState.destinations
                return screenState.selectedIndex < list.length ? list[screenState.selectedIndex].label : ""
            }
        }
    }

    Component.onCompleted: screenState.restore()
}
