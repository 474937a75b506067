#pragma once

#include <QString>

#include <optional>

namespace velmora {

/// Reads a whole text as a signed 32-bit integer: leading spaces, then either
/// an optional sign and decimal digits whose value fits 32 bits, or "$" and
/// hexadecimal digits of up to 32 bits read as two's complement. Nothing may
/// follow. Returns nothing for any other text.
std::optional<qint32> textToInteger(const QString &text);

} // namespace velmora
