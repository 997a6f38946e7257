/*
 * Encodes RGB images as PNG bytes and reads the size back out of a PNG header. encodePng filters
 * the rows, compresses them in one go and wraps the results in chunks, each with its length and
 * checksum. Numbers are stored with the high byte first, in both directions.
 */
#include "png_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

void putU32(std::string &out, std::uint32_t value)
{
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// Each byte becomes unsigned before it is widened; a signed char such as 0x89 would otherwise
// spread its sign bit over the higher bytes. The caller ensures that four bytes exist at this
// offset.
std::uint32_t getU32(std::string_view bytes, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16)
        | (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// The length counts the data alone, while the checksum covers type and data, which is why the two
// are joined first.
void putChunk(std::string &out, const char type[4], const std::string &data)
{
    putU32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type, 4);
    typed += data;
    out += typed;
    putU32(out,
        static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(typed.data()), static_cast<uInt>(typed.size()))));
}

} // namespace

std::string encodePng(const RgbImage &image)
{
    std::string header;
    putU32(header, static_cast<std::uint32_t>(image.width));
    putU32(header, static_cast<std::uint32_t>(image.height));
    header += '\x08'; // bit depth
    header += '\x02'; // colour type: RGB
    // These zeros must be appended as characters: the string literal "\x00" would add nothing and
    // leave the header short of its 13 bytes.
    header += '\x00'; // compression
    header += '\x00'; // filter method
    header += '\x00'; // no interlace

    // Filter type "Sub" on every row: the gradients compress far better than
    // with no filter, at no real cost in code.
    const std::size_t stride = std::size_t(image.width) * 3;
    std::string raw;
    raw.reserve((stride + 1) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\x01');
        const std::uint8_t *row = image.pixels.data() + std::size_t(y) * stride;
        for (std::size_t i = 0; i < stride; ++i) {
            // The same channel of the pixel to the left, or 0 for the first pixel. The difference
            // wraps modulo 256: 10 after 250 is stored as 16, and a decoder adds it back the same
            // way.
            const std::uint8_t left = i >= 3 ? row[i - 3] : 0;
            raw.push_back(static_cast<char>(std::uint8_t(row[i] - left)));
        }
    }
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &compressedSize,
            reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), Z_BEST_SPEED)
        != Z_OK) {
        throw std::runtime_error("PNG compression failed");
    }
    // compress2 has replaced the capacity in compressedSize with the length it really wrote.
    compressed.resize(compressedSize);

    std::string png(kSignature);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", compressed);
    putChunk(png, "IEND", std::string());
    return png;
}

std::optional<PngSize> readPngSize(std::string_view bytes)
{
    // 33 bytes are the signature (8), the chunk's length and type (4 each), 13 bytes of header
    // data and the checksum (4). Testing the size first keeps the reads at 12, 16 and 20 in range.
    if (bytes.size() < 33 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    return PngSize{getU32(bytes, 16), getU32(bytes, 20)};
}
