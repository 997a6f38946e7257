#include "viewing_conditions.h"

#include "srgb.h"

#include <cmath>
#include <numbers>

namespace color {
namespace {

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

} // namespace

ViewingConditions ViewingConditions::make(const Vec3 &whitePoint, double adaptingLuminance, double backgroundLstar,
    double surround, bool discountingIlluminant)
{
    // The white point in the CAM16 cone space.
    const double rW = whitePoint[0] * 0.401288 + whitePoint[1] * 0.650173 + whitePoint[2] * -0.051461;
    const double gW = whitePoint[0] * -0.250268 + whitePoint[1] * 1.204414 + whitePoint[2] * 0.045854;
    const double bW = whitePoint[0] * -0.002079 + whitePoint[1] * 0.048952 + whitePoint[2] * 0.953127;

    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = d > 1.0 ? 1.0 : d < 0.0 ? 0.0 : d;
    const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);

    const double n = srgb::yFromLstar(backgroundLstar) / whitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);

    const Vec3 whiteFactors{std::pow((fl * rgbD[0] * rW) / 100.0, 0.42), std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
        std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
    const Vec3 whiteResponse{(400.0 * whiteFactors[0]) / (whiteFactors[0] + 27.13),
        (400.0 * whiteFactors[1]) / (whiteFactors[1] + 27.13), (400.0 * whiteFactors[2]) / (whiteFactors[2] + 27.13)};
    const double aw = (2.0 * whiteResponse[0] + whiteResponse[1] + 0.05 * whiteResponse[2]) * nbb;

    ViewingConditions vc;
    vc.n = n;
    vc.aw = aw;
    vc.nbb = nbb;
    vc.ncb = nbb;
    vc.c = c;
    vc.nc = f;
    vc.rgbD = rgbD;
    vc.fl = fl;
    vc.fLRoot = std::pow(fl, 0.25);
    vc.z = z;
    return vc;
}

const ViewingConditions &ViewingConditions::standard()
{
    static const ViewingConditions conditions
        = make({95.047, 100.0, 108.883}, (200.0 / std::numbers::pi) * srgb::yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return conditions;
}

} // namespace color
