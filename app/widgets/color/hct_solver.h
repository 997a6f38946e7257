#pragma once

#include <QRgb>

namespace color {

// Finds the sRGB colour for a hue, chroma and tone. When no sRGB colour has
// that chroma at that hue and tone, gives the most chromatic one that has
// the hue and tone.
class HctSolver {
public:
    static QRgb solve(double hue, double chroma, double tone);
};

} // namespace color
