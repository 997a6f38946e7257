import QtQuick
import Vesk

// The low-emphasis button: label only, in the primary colour.
M3ButtonBase {
    containerColor: "transparent"
    disabledContainerColor: "transparent"
    contentColor: Theme.primary
    horizontalPadding: 12
    leftPadding: 12
    rightPadding: iconName ? 16 : 12
}
