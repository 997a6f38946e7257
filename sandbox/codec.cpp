/*
 * Converts between raw bytes and their text forms (Base64, hex, percent escapes) and offers small
 * ASCII helpers, MD5 digests and a repeatable number generator. The digest functions build on one
 * another: md5Raw makes the bytes, and md5Hex and md5Base64 only encode them. percentDecode and
 * formDecode share one loop that differs in how it treats '+'. Apart from the generator's state,
 * nothing is kept between calls.
 */
#include "codec.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <charconv>

namespace codec {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass, and decoded bytes are not looked at again: "%2525" becomes "%25", and in a form "%2B"
// stays a plus instead of turning into a blank.
std::string decode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text. A '%' too near the end, as in "100%" or "%4",
        // falls through and is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsBlank && c == '+' ? ' ' : c);
    }
    return out;
}

} // namespace

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    // Each started group of three bytes takes four characters: 3 bytes need 4, 4 bytes need 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // char may be signed, so each byte goes through uint8_t first; otherwise a byte from 0x80
        // up would spread its sign bits over the whole of n.
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8)
            | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte fills two characters and two bytes fill three. "M" (77) gives the indexes 19 and
    // 16, hence "TQ==".
    if (rest == 1) {
        const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::string &out)
{
    // Cleared before text is read, so text must not be a view of out. After a false result, out
    // may still hold the groups decoded so far.
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    std::array<int, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[std::uint8_t(kAlphabet[i])] = i;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group. Anywhere
            // else '=' goes to the table, where it is -1 and refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Nothing but padding may follow padding, so "TQ=Q" is refused.
            if (padding > 0)
                return false;
            v[k] = values[std::uint8_t(c)];
            if (v[k] < 0)
                return false;
        }
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6)
            | std::uint32_t(v[3]);
        // A group yields three bytes less one for each '='. "TQ==" gives n = 0x4D0000 and only the
        // first byte, 'M'.
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (padding < 2)
            out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<char>(n & 0xFF));
    }
    return true;
}

std::string md5Raw(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char *>(digest), length);
}

std::string md5Hex(std::string_view bytes)
{
    return toHex(md5Raw(bytes));
}

std::string md5Base64(std::string_view bytes)
{
    return base64Encode(md5Raw(bytes));
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        out += digits[std::uint8_t(c) >> 4];
        out += digits[std::uint8_t(c) & 15];
    }
    return out;
}

std::string percentDecode(std::string_view text)
{
    return decode(text, false);
}

std::string formDecode(std::string_view text)
{
    return decode(text, true);
}

bool parseInt(std::string_view text, int &out)
{
    const auto end = text.data() + text.size();
    return !text.empty() && std::from_chars(text.data(), end, out).ptr == end;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char. It
    // works byte by byte, so UTF-8 letters of several bytes are not folded as letters.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Line ends are dropped only at the back; a leading one stays. The result is a view into the
    // caller's text and must not outlive it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The three shift steps can be undone, so a state other than zero never becomes zero, and zero
// would repeat for ever. That is why the constructor replaces a zero seed. The order and the shift
// widths fix the sequence: seed 1 gives 1082269761 first.
std::uint64_t Xorshift::next()
{
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return m_state;
}

} // namespace codec
