#pragma once

#include "color_scheme.h"

namespace color {

// The Material 3 "tonal spot" scheme: primary in the seed's hue at a calm
// chroma, secondary in the same hue nearly grey, tertiary 60 degrees round
// the hue circle, and near-neutral surfaces tinted with the seed's hue.
class TonalSpotScheme {
public:
    // contrastLevel: -1 (reduced) to 1 (high), 0 standard.
    static ColorScheme build(QRgb seed, bool dark, double contrastLevel);
};

} // namespace color
