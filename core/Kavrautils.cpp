/*
 * Converts text between in-memory UTF-8 and one-byte Windows-1252, and stores it as counted
 * records. Both directions share kHigh: Cp1252ToUtf8 indexes it by byte, and EncodeCp1252 searches
 * it by code point to get the byte back. Outside 0x80 to 0x9F the byte and the code point are
 * equal. WriteString converts before it counts, and ReadString converts only after it has taken
 * the record's bytes.
 */
#include "core/Kavrautils.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kavra {

namespace {

// Code points of bytes 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined, which
// map to the C1 control of the same value so that they survive a round trip.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Stops at three bytes, enough up to U+FFFF; callers pass table entries or single byte values, at
// most U+2122. The euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int EncodeCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        // An undefined slot matches its own byte value, so U+0081 returns to byte 0x81, while
        // U+0080 matches nothing and becomes '?' because slot 0 holds the euro sign.
        const char32_t mapped = kHigh[i] ? kHigh[i] : static_cast<char32_t>(0x80 + i);
        if (mapped == cp) return static_cast<int>(0x80 + i);
    }
    return '?';
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else if (b < 0xA0) {
            const char32_t cp = kHigh[b - 0x80];
            AppendUtf8(out, cp ? cp : static_cast<char32_t>(b));
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        }
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of s is
        // refused here, before the loop could read past it.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cb & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<char>(b));  // not UTF-8: keep the byte as it is
            // Only one byte is passed over, so the bytes after a bad lead are examined afresh: E9
            // followed by the letter t comes out unchanged.
            ++i;
            continue;
        }
        // For example, C3 A9 decodes to (3 << 6) | 0x29 = 0xE9, which is written as one byte.
        out.push_back(static_cast<char>(EncodeCp1252(cp)));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

void WriteString(BinaryWriter& out, std::string_view utf8) {
    const std::string bytes = Utf8ToCp1252(utf8);
    // The count is of converted bytes: é takes two bytes in UTF-8 but counts as 1 here.
    out.WriteInt32(static_cast<std::int32_t>(bytes.size()));
    out.WriteBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string ReadString(BinaryReader& in) {
    const std::int32_t n = in.ReadCount(1);
    if (n == 0) return {};
    std::string bytes(static_cast<std::size_t>(n), '\0');
    in.ReadBytes({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    // All n bytes are already consumed, so cutting at a NUL does not disturb the position of the
    // next field.
    const auto nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return Cp1252ToUtf8(bytes);
}

}  // namespace kavra
