#pragma once

#include "color_math.h"

namespace color {

// The CAM16 parameters that depend only on the surroundings a colour is seen
// in, worked out once from the white point, the adapting luminance, the
// background lightness and the surround.
struct ViewingConditions {
    double n = 0; // background luminance relative to white
    double aw = 0; // achromatic response of white
    double nbb = 0; // background induction factor
    double ncb = 0; // chromatic induction factor
    double c = 0; // impact of surround
    double nc = 0; // chromatic induction, from the surround
    Vec3 rgbD{}; // degree-of-adaptation gains per cone
    double fl = 0; // luminance-level adaptation factor
    double fLRoot = 0; // fl^0.25
    double z = 0; // base exponential nonlinearity

    // surround: 0 dark, 1 dim, 2 average.
    static ViewingConditions make(const Vec3 &whitePoint, double adaptingLuminance, double backgroundLstar,
        double surround, bool discountingIlluminant);

    // sRGB's D65 white, an adapting luminance of a mid-grey at 200 lux
    // (about 11.7 cd/m²), an L* 50 background and an average surround: the
    // conditions HCT is defined in.
    static const ViewingConditions &standard();
};

} // namespace color
