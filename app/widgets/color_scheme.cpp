#include "color_scheme.h"

#include "tonal_spot_scheme.h"

ColorScheme ColorScheme::tonalSpot(QRgb seed, bool dark)
{
    return color::TonalSpotScheme::build(seed, dark, 0.0);
}
