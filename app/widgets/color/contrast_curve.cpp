/*
 * Returns one of the four values or a blend of two neighbours; levels outside -1 to 1 get the end
 * values.
 */
#include "contrast_curve.h"

namespace color {
namespace {

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

} // namespace

double ContrastCurve::at(double level) const
{
    if (level <= -1.0)
        return low;
    if (level < 0.0)
        return lerp(low, normal, (level - (-1)) / 1);
    // With normal 4.5 and medium 7, level 0.25 gives 5.75.
    if (level < 0.5)
        return lerp(normal, medium, (level - 0) / 0.5);
    if (level < 1.0)
        return lerp(medium, high, (level - 0.5) / 0.5);
    return high;
}

} // namespace color
