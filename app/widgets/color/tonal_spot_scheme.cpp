/*
 * Turns one seed colour into a full light or dark scheme. build() measures the seed, wires up a
 * temporary set of roles that refer to each other by address, then resolves each role and copies
 * its colour into the ColorScheme. Palettes supply hue and chroma; surfaces have their tones set
 * while wiring, whereas text, accents and outlines start from an asked tone that may move for
 * contrast. Wiring and resolving therefore have to use the same dark flag and contrast level.
 */
#include "tonal_spot_scheme.h"

#include "color_math.h"
#include "dynamic_color.h"
#include "hct.h"
#include "tonal_palette.h"

namespace color {
namespace {

// Error colours are the same in every scheme.
constexpr double kErrorHue = 25.0;
constexpr double kErrorChroma = 84.0;

// An accent (primary, secondary, tertiary or error) with its container and
// the colours drawn on each. The container stays near the surface and the
// accent at least 10 tones beyond it.
struct AccentRoles {
    DynamicColor accent;
    // In a light scheme at level 0, white on an accent of tone 40 reaches about 6.5 of the 7
    // asked. No lighter tone exists and black does worse, so it stays at 100.
    DynamicColor onAccent;
    DynamicColor container;
    DynamicColor onContainer;
    // Accent and container both point here, so resolving either one works out both tones and
    // returns its own. They take this address before the pair is initialised, which works because
    // nothing is resolved during construction.
    ToneDeltaPair pair;

    // Light scheme, level 0: the surface passed in has tone 87. The accent's 40 gives about 4.6
    // against it, enough for 4.5, and the container's 90 needs only 1, so both stay. At level 1
    // the surface is 75 and the ratios are 7 and 4.5: the accent drops to about 18 and the
    // container to about 31, still more than 10 apart.
    AccentRoles(const TonalPalette &palette, const DynamicColor &surface, bool dark)
        : accent{.palette = &palette,
            .tone = dark ? 80.0 : 40.0,
            .isBackground = true,
            .background = &surface,
            .contrastCurve = {3, 4.5, 7, 7},
            .pair = &pair}
        , onAccent{.palette = &palette,
              .tone = dark ? 20.0 : 100.0,
              .background = &accent,
              .contrastCurve = {4.5, 7, 11, 21}}
        , container{.palette = &palette,
              .tone = dark ? 30.0 : 90.0,
              .isBackground = true,
              .background = &surface,
              .contrastCurve = {1, 1, 3, 4.5},
              .pair = &pair}
        , onContainer{.palette = &palette,
              .tone = dark ? 90.0 : 30.0,
              .background = &container,
              .contrastCurve = {3, 4.5, 7, 11}}
        , pair{.nearer = &container, .farther = &accent, .delta = 10.0}
    {
    }
    // A copy's roles would keep pointing at the siblings and the pair of the original.
    AccentRoles(const AccentRoles &) = delete;
    AccentRoles &operator=(const AccentRoles &) = delete;
};

// Every role of one scheme, wired to each other. Surface tones other than
// the plain surface spread further apart as contrast rises.
struct TonalSpotRoles {
    TonalPalette primaryPalette;
    TonalPalette secondaryPalette;
    TonalPalette tertiaryPalette;
    TonalPalette neutralPalette;
    TonalPalette neutralVariantPalette;
    TonalPalette errorPalette;

    DynamicColor background, onBackground;
    DynamicColor surface, surfaceDim, surfaceBright;
    // For these surfaces ContrastCurve holds tones, not ratios. The light surfaceDim with {87, 87,
    // 80, 75} is 87 at level 0, 83.5 at 0.25 and 75 at 1.
    DynamicColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    // What text and accents must contrast with: the dimmest surface in light
    // schemes, the brightest in dark ones.
    const DynamicColor &highestSurface;
    // Members are initialised in declaration order, so highestSurface has to stay above the roles
    // that use it; taking its address gives that of the surface it is bound to.
    DynamicColor onSurface, surfaceVariant, onSurfaceVariant;
    DynamicColor inverseSurface, inverseOnSurface;
    DynamicColor outline, outlineVariant;
    // None of these has a background or pair, so contrast never moves them: at level 1 in a light
    // scheme surfaceTint stays at 40 while primary darkens.
    DynamicColor shadow, scrim, surfaceTint;
    AccentRoles primary, secondary, tertiary, error;
    // Drawn on inverseSurface, so its tones run opposite to the accent's: 80 in light schemes, 40
    // in dark ones.
    DynamicColor inversePrimary;

    // Only the seed's hue is used; its chroma and tone have no effect on the scheme. The tertiary
    // hue is turned by 60 degrees and wrapped, so 330 becomes 30.
    TonalSpotRoles(const Hct &source, bool dark, double level)
        : primaryPalette(source.hue(), 36.0)
        , secondaryPalette(source.hue(), 16.0)
        , tertiaryPalette(sanitizeDegrees(source.hue() + 60.0), 24.0)
        , neutralPalette(source.hue(), 6.0)
        , neutralVariantPalette(source.hue(), 8.0)
        , errorPalette(kErrorHue, kErrorChroma)
        , background{surfaceRole(dark ? 6.0 : 98.0)}
        , onBackground{.palette = &neutralPalette,
              .tone = dark ? 90.0 : 10.0,
              .background = &background,
              .contrastCurve = {3, 3, 4.5, 7}}
        , surface{surfaceRole(dark ? 6.0 : 98.0)}
        , surfaceDim{surfaceRole(dark ? 6.0 : ContrastCurve{87, 87, 80, 75}.at(level))}
        , surfaceBright{surfaceRole(dark ? ContrastCurve{24, 24, 29, 34}.at(level) : 98.0)}
        , surfaceContainerLowest{surfaceRole(dark ? ContrastCurve{4, 4, 2, 0}.at(level) : 100.0)}
        , surfaceContainerLow{surfaceRole(
              dark ? ContrastCurve{10, 10, 11, 12}.at(level) : ContrastCurve{96, 96, 96, 95}.at(level))}
        , surfaceContainer{surfaceRole(
              dark ? ContrastCurve{12, 12, 16, 20}.at(level) : ContrastCurve{94, 94, 92, 90}.at(level))}
        , surfaceContainerHigh{surfaceRole(
              dark ? ContrastCurve{17, 17, 21, 25}.at(level) : ContrastCurve{92, 92, 88, 85}.at(level))}
        , surfaceContainerHighest{surfaceRole(
              dark ? ContrastCurve{22, 22, 26, 30}.at(level) : ContrastCurve{90, 90, 84, 80}.at(level))}
        , highestSurface(dark ? surfaceBright : surfaceDim)
        , onSurface{.palette = &neutralPalette,
              .tone = dark ? 90.0 : 10.0,
              .background = &highestSurface,
              .contrastCurve = {4.5, 7, 11, 21}}
        , surfaceVariant{.palette = &neutralVariantPalette, .tone = dark ? 30.0 : 90.0, .isBackground = true}
        , onSurfaceVariant{.palette = &neutralVariantPalette,
              .tone = dark ? 80.0 : 30.0,
              .background = &highestSurface,
              .contrastCurve = {3, 4.5, 7, 11}}
        , inverseSurface{.palette = &neutralPalette, .tone = dark ? 90.0 : 20.0, .isBackground = true}
        , inverseOnSurface{.palette = &neutralPalette,
              .tone = dark ? 20.0 : 95.0,
              .background = &inverseSurface,
              .contrastCurve = {4.5, 7, 11, 21}}
        , outline{.palette = &neutralVariantPalette,
              .tone = dark ? 60.0 : 50.0,
              .background = &highestSurface,
              .contrastCurve = {1.5, 3, 4.5, 7}}
        , outlineVariant{.palette = &neutralVariantPalette,
              .tone = dark ? 30.0 : 80.0,
              .background = &highestSurface,
              .contrastCurve = {1, 1, 3, 4.5}}
        , shadow{.palette = &neutralPalette, .tone = 0.0}
        , scrim{.palette = &neutralPalette, .tone = 0.0}
        , surfaceTint{.palette = &primaryPalette, .tone = dark ? 80.0 : 40.0, .isBackground = true}
        , primary(primaryPalette, highestSurface, dark)
        , secondary(secondaryPalette, highestSurface, dark)
        , tertiary(tertiaryPalette, highestSurface, dark)
        , error(errorPalette, highestSurface, dark)
        , inversePrimary{.palette = &primaryPalette,
              .tone = dark ? 40.0 : 80.0,
              .background = &inverseSurface,
              .contrastCurve = {3, 4.5, 7, 7}}
    {
    }
    TonalSpotRoles(const TonalSpotRoles &) = delete;
    TonalSpotRoles &operator=(const TonalSpotRoles &) = delete;

private:
    // Called while the members are still being initialised, so it may touch only neutralPalette,
    // which is declared before the surfaces. Without a background the given tone is final.
    DynamicColor surfaceRole(double tone) const
    {
        return {.palette = &neutralPalette, .tone = tone, .isBackground = true};
    }
};

} // namespace

ColorScheme TonalSpotScheme::build(QRgb seed, bool dark, double contrastLevel)
{
    const TonalSpotRoles roles(Hct::fromArgb(seed), dark, contrastLevel);
    // Resolving recurses through backgrounds: onPrimary first needs primary, which needs the
    // surface under it. The chain must end in a role without a background, so a cycle would never
    // return.
    const auto color = [&](const DynamicColor &role) { return QColor::fromRgba(role.argb(dark, contrastLevel)); };

    ColorScheme s;
    s.primary = color(roles.primary.accent);
    s.onPrimary = color(roles.primary.onAccent);
    s.primaryContainer = color(roles.primary.container);
    s.onPrimaryContainer = color(roles.primary.onContainer);
    s.inversePrimary = color(roles.inversePrimary);
    s.secondary = color(roles.secondary.accent);
    s.onSecondary = color(roles.secondary.onAccent);
    s.secondaryContainer = color(roles.secondary.container);
    s.onSecondaryContainer = color(roles.secondary.onContainer);
    s.tertiary = color(roles.tertiary.accent);
    s.onTertiary = color(roles.tertiary.onAccent);
    s.tertiaryContainer = color(roles.tertiary.container);
    s.onTertiaryContainer = color(roles.tertiary.onContainer);
    s.error = color(roles.error.accent);
    s.onError = color(roles.error.onAccent);
    s.errorContainer = color(roles.error.container);
    s.onErrorContainer = color(roles.error.onContainer);
    // Same palette and tone as surface, so the two colours are equal.
    s.background = color(roles.background);
    s.onBackground = color(roles.onBackground);
    s.surface = color(roles.surface);
    s.onSurface = color(roles.onSurface);
    s.surfaceVariant = color(roles.surfaceVariant);
    s.onSurfaceVariant = color(roles.onSurfaceVariant);
    s.surfaceDim = color(roles.surfaceDim);
    s.surfaceBright = color(roles.surfaceBright);
    s.surfaceContainerLowest = color(roles.surfaceContainerLowest);
    s.surfaceContainerLow = color(roles.surfaceContainerLow);
    s.surfaceContainer = color(roles.surfaceContainer);
    s.surfaceContainerHigh = color(roles.surfaceContainerHigh);
    s.surfaceContainerHighest = color(roles.surfaceContainerHighest);
    s.inverseSurface = color(roles.inverseSurface);
    s.onInverseSurface = color(roles.inverseOnSurface);
    s.outline = color(roles.outline);
    s.outlineVariant = color(roles.outlineVariant);
    s.shadow = color(roles.shadow);
    s.scrim = color(roles.scrim);
    s.surfaceTint = color(roles.surfaceTint);
    return s;
}

} // namespace color
