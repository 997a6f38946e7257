/*
 * Draws a PNG pixel by pixel: a shaded base colour with lighter rings around a centre that variant
 * moves, then encoded by encodePng.
 */
#include "thumbnail_art.h"

#include "png_writer.h"

#include <algorithm>
#include <cmath>

std::string renderThumbnail(std::uint32_t rgb, int variant)
{
    const double base[3] = {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)};
    // The remainders vary the pattern within bounds: variant 3 gives 633 % 600 = 33 and so cx 333,
    // cy 636 and spacing 49.
    const double cx = 300.0 + (variant * 211) % 600;
    const double cy = 225.0 + (variant * 137) % 450;
    const double spacing = 40.0 + (variant * 23) % 60;

    RgbImage image(kThumbnailWidth, kThumbnailHeight);
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            // 1 at the top left, 0.35 at the bottom right.
            const double t = 1.0 - 0.65 * (double(x) / kThumbnailWidth + double(y) / kThumbnailHeight) / 2.0;
            const double distance = std::hypot(x - cx, y - cy);
            // A ring fills the first 18 % of each spacing, about 8.8 of 49 pixels.
            const bool ring = std::fmod(distance, spacing) < spacing * 0.18;
            std::uint8_t out[3];
            for (int c = 0; c < 3; ++c) {
                double value = base[c] * t;
                if (ring)
                    value = value + (255.0 - value) * 0.45;
                out[c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
            image.set(x, y, out[0], out[1], out[2]);
        }
    }
    return encodePng(image);
}
