#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Byte-level encodings and digests shared by the stand-in servers.
namespace codec {

std::string base64Encode(std::string_view bytes);
// Standard alphabet with padding; false on anything else.
bool base64Decode(std::string_view text, std::string &out);

std::string md5Raw(std::string_view bytes);
std::string md5Hex(std::string_view bytes);
// The form VRChat's file records carry: Base64 of the raw digest.
std::string md5Base64(std::string_view bytes);

std::string toHex(std::string_view bytes);

// %XX escapes decoded; a malformed escape stays as written. '+' is kept:
// paths and our query values never use it for a blank.
std::string percentDecode(std::string_view text);
// application/x-www-form-urlencoded: like percentDecode, and '+' is a blank.
std::string formDecode(std::string_view text);

// A whole decimal int, nothing before or after it.
bool parseInt(std::string_view text, int &out);

std::string lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
std::string_view trim(std::string_view text);

// Deterministic bytes for demo objects: the same seed always gives the same
// sequence, on every machine.
class Xorshift {
public:
    explicit Xorshift(std::uint64_t seed)
        : m_state(seed ? seed : 0x9E3779B97F4A7C15ULL)
    {
    }
    std::uint64_t next();

private:
    std::uint64_t m_state;
};

} // namespace codec
