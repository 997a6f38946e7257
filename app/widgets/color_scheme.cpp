#include "color_scheme.h"

// Placeholder until the HCT generator lands: a fixed indigo scheme.
ColorScheme ColorScheme::tonalSpot(QRgb seed, bool dark)
{
    ColorScheme s;
    const QColor c = QColor::fromRgb(seed);
#define VESK_FILL(name) s.name = dark ? c.darker(200) : c.lighter(150);
    VESK_COLOR_ROLES(VESK_FILL)
#undef VESK_FILL
    return s;
}
