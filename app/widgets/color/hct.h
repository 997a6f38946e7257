#pragma once

#include <QRgb>

namespace color {

// A colour as hue and chroma from CAM16 and tone from CIE L*: changing the
// hue or chroma keeps the lightness, so contrast between two colours can be
// told from their tones alone.
class Hct {
public:
    static Hct fromArgb(QRgb argb);
    // The sRGB colour nearest to the request; its own hue, chroma and tone
    // may differ slightly, or its chroma a lot when the request is outside
    // sRGB.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb argb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QRgb m_argb = 0;
};

} // namespace color
