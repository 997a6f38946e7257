/*
 * Converts an sRGB colour to CAM16 in one pass: XYZ, cone responses scaled by the viewing
 * conditions and compressed, two opponent axes, then hue from their angle, J from the achromatic
 * response and chroma from the axes' length and J. Results can be compared only when they were
 * computed under the same conditions.
 */
#include "cam16.h"

#include "srgb.h"

#include <cmath>
#include <numbers>

namespace color {
namespace {

// The post-adaptation nonlinear compression of one cone response.
double compress(double adapted, double fl)
{
    // The power is taken of the magnitude and the sign put back afterwards, because std::pow gives
    // NaN for a negative base with a fractional exponent.
    const double factor = std::pow((fl * std::abs(adapted)) / 100.0, 0.42);
    return (signum(adapted) * 400.0 * factor) / (factor + 27.13);
}

} // namespace

Cam16 Cam16::fromArgb(QRgb argb, const ViewingConditions &vc)
{
    const Vec3 xyz = srgb::xyzFromArgb(argb);
    const double x = xyz[0], y = xyz[1], z = xyz[2];

    // XYZ to the CAM16 cone space, then discount the illuminant.
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rA = compress(vc.rgbD[0] * rC, vc.fl);
    const double gA = compress(vc.rgbD[1] * gC, vc.fl);
    const double bA = compress(vc.rgbD[2] * bC, vc.fl);

    // Opponent axes: redness-greenness a, yellowness-blueness b.
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    // atan2 gives -180 to 180 degrees; -30, for example, becomes 330.
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);

    const double achromatic = p2 * vc.nbb;
    const double j = 100.0 * std::pow(achromatic / vc.aw, vc.c * vc.z);

    // Eccentricity: how strongly colourfulness reads at this hue.
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos((huePrime * std::numbers::pi) / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    // For black u, a and b are all 0; the 0.305 keeps the divisor above zero, so chroma comes out
    // as 0.
    const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);

    Cam16 cam;
    cam.hue = hue;
    cam.chroma = alpha * std::sqrt(j / 100.0);
    cam.j = j;
    return cam;
}

} // namespace color
