#pragma once

#include <QByteArray>
#include <QStringView>

namespace velmora::rtf {

/// Appends text to rtf as 7-bit RTF: specials escaped, tabs and line
/// separators as control words, 8-bit characters as \'xx through the codec and
/// any other character as \uN with a '?' fallback. needSpace says whether the
/// last control word needs a space before text; it is updated.
void appendEscaped(QByteArray &rtf, QStringView text, bool &needSpace);

} // namespace velmora::rtf
