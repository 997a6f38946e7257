#pragma once

#include "viewing_conditions.h"

#include <QRgb>

namespace color {

// A colour's appearance in the CAM16 model: hue angle, chroma and lightness
// J as they are perceived under given viewing conditions.
struct Cam16 {
    double hue = 0; // degrees, 0 <= hue < 360
    double chroma = 0;
    double j = 0;

    static Cam16 fromArgb(QRgb argb, const ViewingConditions &conditions = ViewingConditions::standard());
};

} // namespace color
