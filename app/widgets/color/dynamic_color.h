#pragma once

#include "contrast_curve.h"

#include <QRgb>

namespace color {

class TonalPalette;
struct ToneDeltaPair;

// One colour role of a scheme: the palette it takes hue and chroma from, the
// tone it asks for, and what it has to stand out against. A role's final
// tone moves away from the asked one only as far as its contrast needs.
// Roles refer to each other by address, so a scheme's roles live together
// and are not copied.
struct DynamicColor {
    const TonalPalette *palette = nullptr;
    double tone = 50.0;
    // Something other roles are drawn on: kept out of the 50-59 band, where
    // neither black nor white text reads well on it.
    bool isBackground = false;
    const DynamicColor *background = nullptr;
    ContrastCurve contrastCurve{}; // against background; unused without one
    const ToneDeltaPair *pair = nullptr;

    // contrastLevel: -1 (reduced) to 1 (high), 0 standard.
    double resolveTone(bool dark, double contrastLevel) const;
    QRgb argb(bool dark, double contrastLevel) const;

    // The tone nearest to `ratio` against a background of `backgroundTone`,
    // on the side that contrasts better.
    static double foregroundTone(double backgroundTone, double ratio);
    static bool tonePrefersLightForeground(double tone);

private:
    double resolvePairedTone(bool dark, double contrastLevel) const;
};

// A container and its accent (primary container and primary, say): the
// nearer one sits closer to the surface tone, the farther one at least
// `delta` tones beyond it, and both keep their contrast with the common
// background.
struct ToneDeltaPair {
    const DynamicColor *nearer = nullptr;
    const DynamicColor *farther = nullptr;
    double delta = 0.0;
};

} // namespace color
