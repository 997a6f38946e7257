#pragma once

#include <array>
#include <cmath>

// Small numeric helpers shared by the colour-space code. The colour math is
// compared bit for bit against a reference, so the order of operations here
// is part of the result.
namespace color {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Row by row, summed left to right.
constexpr Vec3 operator*(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
        m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

constexpr double signum(double x)
{
    return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0;
}

// Into [0, 360).
inline double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace color
