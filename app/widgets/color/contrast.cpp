/*
 * Works out contrast by turning tones into luminance Y, applying the ratio there and turning the
 * result back into a tone. lighter() and darker() report failure as -1, which the two Unsafe
 * variants replace with the end of the scale.
 */
#include "contrast.h"

#include "srgb.h"

#include <algorithm>
#include <cmath>

namespace color::contrast {
namespace {

double ratioOfYs(double y1, double y2)
{
    const double lighterY = y1 > y2 ? y1 : y2;
    const double darkerY = lighterY == y2 ? y1 : y2;
    return (lighterY + 5.0) / (darkerY + 5.0);
}

// The result is nudged 0.4 tones further out: rounding to 8-bit codes would
// otherwise drop the ratio just below the one asked for.
constexpr double kMargin = 0.4;
// Tolerated shortfall where the ratio cannot quite be reached.
constexpr double kSlack = 0.04;

} // namespace

double ratioOfTones(double toneA, double toneB)
{
    toneA = std::clamp(toneA, 0.0, 100.0);
    toneB = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(srgb::yFromLstar(toneA), srgb::yFromLstar(toneB));
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = srgb::yFromLstar(tone);
    // The ratio formula solved for the lighter Y. Tone 0 at ratio 4.5 gives Y 17.5, or about tone
    // 49.3 with the margin; at ratio 21 it gives Y 100, and the margin pushes the tone past 100,
    // so the answer is -1.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double reached = ratioOfYs(lightY, darkY);
    if (reached < ratio && std::abs(reached - ratio) > kSlack)
        return -1;
    const double result = srgb::lstarFromY(lightY) + kMargin;
    return result < 0 || result > 100 ? -1 : result;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = srgb::yFromLstar(tone);
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double reached = ratioOfYs(lightY, darkY);
    if (reached < ratio && std::abs(reached - ratio) > kSlack)
        return -1;
    // An unreachable ratio makes darkY negative and so the tone too: tone 50 at ratio 7 gives
    // about -15, hence -1.
    const double result = srgb::lstarFromY(darkY) - kMargin;
    return result < 0 || result > 100 ? -1 : result;
}

double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace color::contrast
