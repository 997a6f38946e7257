/*
 * Derives hue, chroma and tone from an ARGB value; a requested colour is solved to ARGB first and
 * then measured again.
 */
#include "hct.h"

#include "cam16.h"
#include "hct_solver.h"
#include "srgb.h"

namespace color {

Hct::Hct(QRgb argb)
    : m_argb(argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = srgb::lstarFromArgb(argb);
}

Hct Hct::fromArgb(QRgb argb)
{
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(HctSolver::solve(hue, chroma, tone));
}

} // namespace color
