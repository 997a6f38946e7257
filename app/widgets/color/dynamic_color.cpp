#include "dynamic_color.h"

#include "contrast.h"
#include "srgb.h"
#include "tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace color {
namespace {

bool inAwkwardBand(double tone)
{
    return tone >= 50 && tone < 60;
}

} // namespace

bool DynamicColor::tonePrefersLightForeground(double tone)
{
    return srgb::roundHalfUp(tone) < 60.0;
}

double DynamicColor::foregroundTone(double backgroundTone, double ratio)
{
    const double lighterTone = contrast::lighterUnsafe(backgroundTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(backgroundTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, backgroundTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, backgroundTone);
    if (tonePrefersLightForeground(backgroundTone)) {
        // When neither side reaches the ratio and they fall short about
        // equally, stay light rather than flip to dark.
        const bool negligibleDifference
            = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

QRgb DynamicColor::argb(bool dark, double contrastLevel) const
{
    return palette->tone(resolveTone(dark, contrastLevel));
}

double DynamicColor::resolveTone(bool dark, double contrastLevel) const
{
    if (pair)
        return resolvePairedTone(dark, contrastLevel);

    double answer = tone;
    if (!background)
        return answer;
    const double backgroundTone = background->resolveTone(dark, contrastLevel);
    const double wanted = contrastCurve.at(contrastLevel);
    // Reduced contrast goes down to the bare minimum; otherwise a tone that
    // is good enough stays.
    if (contrast::ratioOfTones(backgroundTone, answer) < wanted || contrastLevel < 0)
        answer = foregroundTone(backgroundTone, wanted);
    if (isBackground && inAwkwardBand(answer))
        answer = contrast::ratioOfTones(49, backgroundTone) >= wanted ? 49 : 60;
    return answer;
}

double DynamicColor::resolvePairedTone(bool dark, double contrastLevel) const
{
    const DynamicColor &nearer = *pair->nearer;
    const DynamicColor &farther = *pair->farther;
    const double delta = pair->delta;
    double nTone = nearer.tone;
    double fTone = farther.tone;

    // First each on its own against the background.
    if (background) {
        const double backgroundTone = background->resolveTone(dark, contrastLevel);
        const double nWanted = nearer.contrastCurve.at(contrastLevel);
        const double fWanted = farther.contrastCurve.at(contrastLevel);
        if (contrast::ratioOfTones(backgroundTone, nTone) < nWanted || contrastLevel < 0)
            nTone = foregroundTone(backgroundTone, nWanted);
        if (contrast::ratioOfTones(backgroundTone, fTone) < fWanted || contrastLevel < 0)
            fTone = foregroundTone(backgroundTone, fWanted);
    }

    // Then apart: the farther one moves away from the surface (lighter in
    // dark schemes), and only if it hits the end of the scale does the
    // nearer one give way.
    const double direction = dark ? 1.0 : -1.0;
    if ((fTone - nTone) * direction < delta) {
        fTone = std::clamp(nTone + delta * direction, 0.0, 100.0);
        if ((fTone - nTone) * direction < delta)
            nTone = std::clamp(fTone - delta * direction, 0.0, 100.0);
    }

    // Out of the 50-59 band, towards the far side; the farther one follows
    // to keep the gap.
    if (inAwkwardBand(nTone)) {
        if (dark) {
            nTone = 60;
            fTone = std::max(fTone, nTone + delta);
        } else {
            nTone = 49;
            fTone = std::min(fTone, nTone - delta);
        }
    } else if (inAwkwardBand(fTone)) {
        fTone = dark ? 60 : 49;
    }

    return this == &nearer ? nTone : fTone;
}

} // namespace color
