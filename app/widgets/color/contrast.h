#pragma once

// WCAG contrast between tones. Tone is L*, so the luminance a ratio needs
// follows from the tone alone, whatever the hue and chroma.
namespace color::contrast {

// 1 (none) to 21 (black on white).
double ratioOfTones(double toneA, double toneB);

// The tone that has at least `ratio` against `tone` from the lighter (or
// darker) side, or -1 when none does.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);

// As above, but 100 (or 0) when the ratio cannot be reached.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

} // namespace color::contrast
