#pragma once

#include "color_math.h"

#include <QRgb>

// sRGB under D65. Linear light and XYZ are on a 0-100 scale, 8-bit
// components on 0-255; L* is CIE lightness, which HCT calls tone.
namespace color::srgb {

double linearized(int component);
// Rounded and clamped to 0-255.
int delinearized(double linear);
// Not rounded nor clamped: where a linear value falls between 8-bit codes.
double trueDelinearized(double linear);

QRgb argbFromRgb(int red, int green, int blue);
QRgb argbFromLinear(const Vec3 &linear);
Vec3 xyzFromArgb(QRgb argb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(QRgb argb);
// The grey of that lightness.
QRgb argbFromLstar(double lstar);

// JavaScript's Math.round (halves go up), which the reference rounds with.
double roundHalfUp(double value);

} // namespace color::srgb
