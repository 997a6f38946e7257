#pragma once

#include <QColor>

// The Material 3 colour roles of one scheme.
// clang-format off
#define VESK_COLOR_ROLES(X)                                                                          \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(inversePrimary)               \
    X(secondary) X(onSecondary) X(secondaryContainer) X(onSecondaryContainer)                         \
    X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer)                             \
    X(error) X(onError) X(errorContainer) X(onErrorContainer)                                         \
    X(background) X(onBackground) X(surface) X(onSurface) X(surfaceVariant) X(onSurfaceVariant)       \
    X(surfaceDim) X(surfaceBright) X(surfaceContainerLowest) X(surfaceContainerLow)                   \
    X(surfaceContainer) X(surfaceContainerHigh) X(surfaceContainerHighest)                            \
    X(inverseSurface) X(onInverseSurface) X(outline) X(outlineVariant) X(shadow) X(scrim)             \
    X(surfaceTint)
// clang-format on

struct ColorScheme {
#define VESK_DECLARE_ROLE(name) QColor name;
    VESK_COLOR_ROLES(VESK_DECLARE_ROLE)
#undef VESK_DECLARE_ROLE

    // The Material 3 "tonal spot" scheme for a seed colour, generated in the
    // HCT colour space as the Material colour utilities do.
    static ColorScheme tonalSpot(QRgb seed, bool dark);
};
