#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

// The document model is 8-bit: one byte is one glyph code of the display font.
// Every conversion between such bytes and Qt's Unicode text goes through these
// functions. The mapping is Windows-1252; its five undefined bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control characters of the same value, so all
// 256 bytes round-trip.
namespace velmora::codec {

/// The character that stands for byte b.
QChar toChar(unsigned char b);

/// The byte for character c, or nothing when c is outside the 8-bit set.
std::optional<unsigned char> fromChar(QChar c);

/// Decodes bytes to text, one character per byte.
QString decode(const QByteArray &bytes);

/// Encodes text to bytes; characters outside the 8-bit set become '?'.
QByteArray encode(const QString &text);

} // namespace velmora::codec
