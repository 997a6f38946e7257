import QtQuick
import Vesk

// The high-emphasis button: primary container, on-primary label.
M3ButtonBase {
    containerColor: Theme.primary
    contentColor: Theme.onPrimary
}
