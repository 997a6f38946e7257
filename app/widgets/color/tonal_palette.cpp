#include "tonal_palette.h"

#include "hct_solver.h"
#include "srgb.h"

namespace color {
namespace {

bool isYellow(double hue)
{
    return hue >= 105 && hue < 125;
}

QRgb average(QRgb a, QRgb b)
{
    const auto mean = [](int x, int y) { return static_cast<int>(srgb::roundHalfUp((x + y) / 2.0)); };
    return srgb::argbFromRgb(mean(qRed(a), qRed(b)), mean(qGreen(a), qGreen(b)), mean(qBlue(a), qBlue(b)));
}

} // namespace

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

QRgb TonalPalette::tone(double tone) const
{
    // Yellows at tone 99 come out greenish; the midpoint of 98 and white
    // keeps them cream.
    if (tone == 99 && isYellow(m_hue))
        return average(this->tone(98), this->tone(100));
    return HctSolver::solve(m_hue, m_chroma, tone);
}

} // namespace color
