/*
 * Converts between 8-bit sRGB codes, linear light, XYZ and L*. Codes are linearized before the
 * matrix gives XYZ, and only its Y is needed for L*; the way back goes from L* to Y and then to a
 * rounded, clamped code. Alpha is ignored on input and opaque on output.
 */
#include "srgb.h"

#include <algorithm>
#include <cmath>

namespace color::srgb {
namespace {

constexpr Mat3 kXyzFromLinear{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// CIE's ε and κ, as exact fractions rather than the rounded 0.008856 and 903.3.
constexpr double kEpsilon = 216.0 / 24389.0;
// The product of the two is 8, so both branches of labF meet at 6/29, which is L* 8.
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    return t > kEpsilon ? std::pow(t, 1.0 / 3.0) : (kKappa * t + 16) / 116;
}

double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116 * ft - 16) / kKappa;
}

} // namespace

double roundHalfUp(double value)
{
    // Differs from std::round below zero: -2.5 becomes -2, not -3.
    return std::floor(value + 0.5);
}

double linearized(int component)
{
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded
        = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

int delinearized(double linear)
{
    return std::clamp(static_cast<int>(roundHalfUp(trueDelinearized(linear))), 0, 255);
}

QRgb argbFromRgb(int red, int green, int blue)
{
    // The mask wraps instead of clamping, so 256 would become 0; argbFromLinear passes components
    // that are already clamped.
    return qRgb(red & 0xff, green & 0xff, blue & 0xff);
}

QRgb argbFromLinear(const Vec3 &linear)
{
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Vec3 xyzFromArgb(QRgb argb)
{
    return kXyzFromLinear * Vec3{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(QRgb argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

QRgb argbFromLstar(double lstar)
{
    // Tone 50 gives a Y of about 18.4 and the grey 119.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

} // namespace color::srgb
