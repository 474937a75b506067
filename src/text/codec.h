#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The document model is 8-bit: one byte is one glyph code of the display font.
// Every conversion between such bytes and Qt's Unicode text goes through these
// functions. The mapping is Windows-1252; its five undefined bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control characters of the same value, so all
// 256 bytes round-trip.
namespace velmora::codec {

namespace detail {

// Windows-1252 for 0x80-0x9F; the undefined bytes keep their own value.
inline constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The character of every byte.
inline constexpr std::array<char16_t, 256> kCharOf = [] {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
    return table;
}();

// The byte of one of the characters Windows-1252 puts at 0x80-0x9F, or -1.
int highByteOf(char16_t u);

} // namespace detail

/// The character that stands for byte b.
inline QChar toChar(unsigned char b) { return QChar(detail::kCharOf[b]); }

/// The byte for UTF-16 unit u, or -1 when u is outside the 8-bit set.
inline int byteOf(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    return detail::highByteOf(u);
}

/// The byte for character c, or nothing when c is outside the 8-bit set.
inline std::optional<unsigned char> fromChar(QChar c)
{
    const int b = byteOf(c.unicode());
    if (b < 0)
        return std::nullopt;
    return static_cast<unsigned char>(b);
}

/// Writes the character of every byte to out, which has room for them all.
inline void decodeInto(QByteArrayView bytes, QChar *out)
{
    for (const char b : bytes)
        *out++ = QChar(detail::kCharOf[static_cast<unsigned char>(b)]);
}

/// Decodes bytes to text, one character per byte.
QString decode(QByteArrayView bytes);

/// Encodes text to bytes; characters outside the 8-bit set become '?'.
QByteArray encode(QStringView text);

} // namespace velmora::codec
