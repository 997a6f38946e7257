/*
 * Builds a Unity package in memory. Each asset becomes a folder entry and three file entries in
 * one tar string, which is then compressed as a whole. The order of the assets is kept, and a zlib
 * failure surfaces as std::runtime_error.
 */
#include "package_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// A fixed modification time keeps the package byte-for-byte the same on
// every start.
constexpr long kMtime = 1717200000;

// Appends a 512-byte ustar header and, for a file, its padded data. Numbers are stored as octal
// text. Names must fit in 99 bytes; the longest here, 32 digits plus "/asset.meta", takes 43.
void appendTarEntry(std::string &tar, const std::string &name, const std::string &data, bool directory)
{
    char header[512];
    std::memset(header, 0, sizeof header);
    std::snprintf(header, 100, "%s", name.c_str());
    std::snprintf(header + 100, 8, "%07o", directory ? 0755 : 0644);
    std::snprintf(header + 108, 8, "%07o", 0);
    std::snprintf(header + 116, 8, "%07o", 0);
    std::snprintf(header + 124, 12, "%011lo", static_cast<unsigned long>(directory ? 0 : data.size()));
    std::snprintf(header + 136, 12, "%011lo", static_cast<unsigned long>(kMtime));
    header[156] = directory ? '5' : '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The checksum counts its own field as eight spaces, so these must be in place before the sum
    // is taken.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
    tar.append(header, sizeof header);
    if (!directory) {
        tar += data;
        // Data fills whole 512-byte blocks: 1000 bytes get 24 of padding, and the outer remainder
        // turns 512 into 0 when the size already fits.
        tar.append((512 - data.size() % 512) % 512, '\0');
    }
}

std::string gzip(const std::string &data)
{
    z_stream stream{};
    // Adding 16 to the window bits asks zlib for a gzip wrapper instead of its own.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip set-up failed");
    // The output has room for the worst case, so one deflate call must finish the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("gzip failed");
    out.resize(stream.total_out);
    return out;
}

} // namespace

std::string buildUnityPackage(const std::vector<PackageAsset> &assets)
{
    std::string tar;
    for (const auto &asset : assets) {
        const std::string meta = "fileFormatVersion: 2\nguid: " + asset.guid + "\n";
        appendTarEntry(tar, asset.guid + "/", std::string(), true);
        appendTarEntry(tar, asset.guid + "/asset", asset.contents, false);
        appendTarEntry(tar, asset.guid + "/asset.meta", meta, false);
        appendTarEntry(tar, asset.guid + "/pathname", asset.pathname, false);
    }
    // Two zero blocks mark the end of a tar archive.
    tar.append(1024, '\0');
    return gzip(tar);
}
