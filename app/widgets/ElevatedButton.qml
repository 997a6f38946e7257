import QtQuick
import Vesk

// The application's raised button. Its container is the theme's button
// colour in every state (disabled included); only the label dims.
M3ButtonBase {
    containerColor: Theme.buttonColor
    disabledContainerColor: Theme.buttonColor
    contentColor: Theme.onPrimaryContainer
    elevation: 1
}
