#pragma once

#include <QRgb>

namespace color {

// All tones of one hue and chroma. Tones where sRGB cannot reach the chroma
// get the most chromatic colour it has there.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

    // tone: 0 (black) to 100 (white).
    QRgb tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

} // namespace color
