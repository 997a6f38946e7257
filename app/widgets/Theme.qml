pragma Singleton
import QtQuick
import Vesk

// The theme as pages read it. Every colour follows GlobalTheme and, when the
// theme is rebuilt while the window shows, moves to its new value over
// 200 ms, so a brightness change cross-fades the whole window without
// rebuilding any page. The brightness read at start is taken at once: the
// window's first frame already has it.
//
// The fade blends from the colours on screen at the moment of the change
// rather than using Behavior: a Behavior inside a QML singleton crashes the
// Qt 6.4 object creator.
QtObject {
    id: theme

    readonly property int changeDuration: 200
    readonly property bool dark: GlobalTheme.dark
    readonly property string fontFamily: GlobalTheme.fontFamily

    property color primary
    property color onPrimary
    property color primaryContainer
    property color onPrimaryContainer
    property color inversePrimary
    property color secondary
    property color onSecondary
    property color secondaryContainer
    property color onSecondaryContainer
    property color tertiary
    property color onTertiary
    property color tertiaryContainer
    property color onTertiaryContainer
    property color error
    property color onError
    property color errorContainer
    property color onErrorContainer
    property color background
    property color onBackground
    property color surface
    property color onSurface
    property color surfaceVariant
    property color onSurfaceVariant
    property color surfaceDim
    property color surfaceBright
    property color surfaceContainerLowest
    property color surfaceContainerLow
    property color surfaceContainer
    property color surfaceContainerHigh
    property color surfaceContainerHighest
    property color inverseSurface
    property color onInverseSurface
    property color outline
    property color outlineVariant
    property color shadow
    property color scrim
    property color surfaceTint
    property color buttonColor

    // Fixed colours that do not follow the scheme: the pages name them, and
    // they read the same in light and dark.
    readonly property color success: "#4CAF50"
    readonly property color shuffleOn: success
    readonly property color shuffleOff: "#F44336"
    // A code's state as words: green for used, red for unused, deeper on
    // light surfaces so that the words stay readable.
    readonly property color used: dark ? "#81C784" : "#2E7D32"
    readonly property color unused: dark ? "#E57373" : "#C62828"
    readonly property color shuffleContent: "white"
    readonly property color kofi: "#FF5E5B"
    readonly property color kofiContent: "white"
    // On a thumbnail: text and signs over the dark gradient, and the tint
    // of the frosted panels.
    readonly property color imageContent: "white"
    readonly property color frostTint: "grey"
    readonly property color imageShade: "black"
    // Orange warnings, darker on the light surfaces so that they stay
    // readable.
    readonly property color warning: dark ? "#FF9800" : "#A65200"

    // Type scale. Sizes are logical pixels, letter spacing is absolute.
    readonly property font displayLarge: textStyle(57, Font.Normal, -0.25)
    readonly property font displayMedium: textStyle(45, Font.Normal, 0)
    readonly property font displaySmall: textStyle(36, Font.Normal, 0)
    readonly property font headlineLarge: textStyle(32, Font.Normal, 0)
    readonly property font headlineMedium: textStyle(28, Font.Normal, 0)
    readonly property font headlineSmall: textStyle(24, Font.Normal, 0)
    readonly property font titleLarge: textStyle(22, Font.Normal, 0)
    readonly property font titleMedium: textStyle(16, Font.Medium, 0.15)
    readonly property font titleSmall: textStyle(14, Font.Medium, 0.1)
    readonly property font bodyLarge: textStyle(16, Font.Normal, 0.5)
    readonly property font bodyMedium: textStyle(14, Font.Normal, 0.25)
    readonly property font bodySmall: textStyle(12, Font.Normal, 0.4)
    readonly property font labelLarge: textStyle(14, Font.Medium, 0.1)
    readonly property font labelMedium: textStyle(12, Font.Medium, 0.5)
    readonly property font labelSmall: textStyle(11, Font.Medium, 0.5)

    // Corner radii of the shape scale; "full" is half the item's height.
    readonly property real cornerExtraSmall: 4
    readonly property real cornerSmall: 8
    readonly property real cornerMedium: 12
    readonly property real cornerLarge: 16
    readonly property real cornerExtraLarge: 28

    // State layers: the content colour laid over the container at these opacities.
    readonly property real hoverOpacity: 0.08
    readonly property real focusOpacity: 0.10
    readonly property real pressedOpacity: 0.10
    readonly property real draggedOpacity: 0.16
    // Disabled controls: onSurface at these opacities.
    readonly property real disabledContentOpacity: 0.38
    readonly property real disabledContainerOpacity: 0.12

    readonly property int shortDuration: 100
    readonly property int mediumDuration: 250

    function textStyle(size, weight, spacing) {
        // Capitalization is set so that no style can upper-case a label.
        return Qt.font({ family: fontFamily, pixelSize: size, weight: weight, letterSpacing: spacing,
                         capitalization: Font.MixedCase })
    }

    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    // Elevation levels 0..5 as heights in logical pixels (drives Shadow.qml).
    function elevationHeight(level) {
        return [0, 1, 3, 6, 8, 12][Math.max(0, Math.min(5, level))]
    }

    // A surface raised to the given level, tinted by the primary colour as
    // Material 3 does for surfaces that carry no container role.
    function surfaceAt(level) {
        const tint = [0, 0.05, 0.08, 0.11, 0.12, 0.14][Math.max(0, Math.min(5, level))]
        return Qt.tint(surface, alpha(surfaceTint, tint))
    }

    readonly property var roles: [
        "primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "inversePrimary",
        "secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer", "tertiary",
        "onTertiary", "tertiaryContainer", "onTertiaryContainer", "error", "onError",
        "errorContainer", "onErrorContainer", "background", "onBackground", "surface",
        "onSurface", "surfaceVariant", "onSurfaceVariant", "surfaceDim", "surfaceBright",
        "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer", "surfaceContainerHigh", "surfaceContainerHighest",
        "inverseSurface", "onInverseSurface", "outline", "outlineVariant", "shadow",
        "scrim", "surfaceTint", "buttonColor"
    ]

    // The colours being faded from and to, by role, and how far the fade is.
    property var fadeFrom: ({})
    property var fadeTo: ({})
    property real fadeProgress: 1

    function mix(from, to, t) {
        return Qt.rgba(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                       from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t)
    }

    function blend(role) {
        const to = fadeTo[role]
        if (to === undefined)
            return GlobalTheme[role]
        const from = fadeFrom[role]
        return from === undefined || fadeProgress >= 1 ? to : mix(from, to, fadeProgress)
    }

    // Colours read from an object are live references to its property;
    // a snapshot needs copies.
    function copy(c) {
        return Qt.rgba(c.r, c.g, c.b, c.a)
    }

    function targets() {
        const values = {}
        for (const role of roles)
            values[role] = copy(GlobalTheme[role])
        return values
    }

    property NumberAnimation fade: NumberAnimation {
        target: theme
        property: "fadeProgress"
        from: 0
        to: 1
        duration: theme.changeDuration
    }

    property Connections rebuilt: Connections {
        target: GlobalTheme
        function onChanged() {
            if (!GlobalTheme.fades) {
                theme.fade.stop()
                theme.fadeFrom = {}
                theme.fadeProgress = 1
                theme.fadeTo = theme.targets()
                return
            }
            const shown = {}
            for (const role of theme.roles)
                shown[role] = theme.copy(theme.blend(role))
            theme.fade.stop()
            theme.fadeFrom = shown
            theme.fadeProgress = 0
            theme.fadeTo = theme.targets()
            theme.fade.start()
        }
    }

    Component.onCompleted: {
        fadeTo = targets()
        // Bound here rather than where declared: a declared "onX: value" is
        // read as a signal handler, which would leave onPrimary and the other
        // on-colours unset.
        for (const role of roles)
            theme[role] = Qt.binding(() => theme.blend(role))
    }
}
