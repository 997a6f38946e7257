pragma Singleton
import QtQuick
import Vesk

// The theme as pages read it. Every colour follows GlobalTheme and, when the
// theme is rebuilt, moves to its new value over 200 ms, so a brightness
// change cross-fades the whole window without rebuilding any page.
QtObject {
    id: theme

    readonly property int changeDuration: 200
    readonly property bool dark: GlobalTheme.dark
    readonly property string fontFamily: GlobalTheme.fontFamily

    property color primary: GlobalTheme.primary
    property color onPrimary: GlobalTheme.onPrimary
    property color primaryContainer: GlobalTheme.primaryContainer
    property color onPrimaryContainer: GlobalTheme.onPrimaryContainer
    property color inversePrimary: GlobalTheme.inversePrimary
    property color secondary: GlobalTheme.secondary
    property color onSecondary: GlobalTheme.onSecondary
    property color secondaryContainer: GlobalTheme.secondaryContainer
    property color onSecondaryContainer: GlobalTheme.onSecondaryContainer
    property color tertiary: GlobalTheme.tertiary
    property color onTertiary: GlobalTheme.onTertiary
    property color tertiaryContainer: GlobalTheme.tertiaryContainer
    property color onTertiaryContainer: GlobalTheme.onTertiaryContainer
    property color error: GlobalTheme.error
    property color onError: GlobalTheme.onError
    property color errorContainer: GlobalTheme.errorContainer
    property color onErrorContainer: GlobalTheme.onErrorContainer
    property color background: GlobalTheme.background
    property color onBackground: GlobalTheme.onBackground
    property color surface: GlobalTheme.surface
    property color onSurface: GlobalTheme.onSurface
    property color surfaceVariant: GlobalTheme.surfaceVariant
    property color onSurfaceVariant: GlobalTheme.onSurfaceVariant
    property color surfaceDim: GlobalTheme.surfaceDim
    property color surfaceBright: GlobalTheme.surfaceBright
    property color surfaceContainerLowest: GlobalTheme.surfaceContainerLowest
    property color surfaceContainerLow: GlobalTheme.surfaceContainerLow
    property color surfaceContainer: GlobalTheme.surfaceContainer
    property color surfaceContainerHigh: GlobalTheme.surfaceContainerHigh
    property color surfaceContainerHighest: GlobalTheme.surfaceContainerHighest
    property color inverseSurface: GlobalTheme.inverseSurface
    property color onInverseSurface: GlobalTheme.onInverseSurface
    property color outline: GlobalTheme.outline
    property color outlineVariant: GlobalTheme.outlineVariant
    property color shadow: GlobalTheme.shadow
    property color scrim: GlobalTheme.scrim
    property color surfaceTint: GlobalTheme.surfaceTint
    property color buttonColor: GlobalTheme.buttonColor

    Behavior on primary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onPrimary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on primaryContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onPrimaryContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on inversePrimary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on secondary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onSecondary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on secondaryContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onSecondaryContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on tertiary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onTertiary { ColorAnimation { duration: theme.changeDuration } }
    Behavior on tertiaryContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onTertiaryContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on error { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onError { ColorAnimation { duration: theme.changeDuration } }
    Behavior on errorContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onErrorContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on background { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onBackground { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surface { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onSurface { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceVariant { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onSurfaceVariant { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceDim { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceBright { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceContainerLowest { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceContainerLow { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceContainer { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceContainerHigh { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceContainerHighest { ColorAnimation { duration: theme.changeDuration } }
    Behavior on inverseSurface { ColorAnimation { duration: theme.changeDuration } }
    Behavior on onInverseSurface { ColorAnimation { duration: theme.changeDuration } }
    Behavior on outline { ColorAnimation { duration: theme.changeDuration } }
    Behavior on outlineVariant { ColorAnimation { duration: theme.changeDuration } }
    Behavior on shadow { ColorAnimation { duration: theme.changeDuration } }
    Behavior on scrim { ColorAnimation { duration: theme.changeDuration } }
    Behavior on surfaceTint { ColorAnimation { duration: theme.changeDuration } }
    Behavior on buttonColor { ColorAnimation { duration: theme.changeDuration } }
}
