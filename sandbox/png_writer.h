#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A minimal PNG encoder: 8-bit RGB, no interlacing, one IDAT.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3, row by row

    RgbImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(std::size_t(w) * std::size_t(h) * 3)
    {
    }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        pixels[at] = r;
        pixels[at + 1] = g;
        pixels[at + 2] = b;
    }
};

std::string encodePng(const RgbImage &image);

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Width and height from the header chunk; nullopt when the bytes do not start
// like a PNG file.
std::optional<PngSize> readPngSize(std::string_view bytes);
