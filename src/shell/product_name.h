#pragma once

#include <QByteArray>

namespace velmora {

/// The product name in Tamil glyph codes of the title fonts, as the typing
/// engine writes it for the keys j e, l, m a: j e gives 133 234 (the vowel
/// sign written before the consonant), l gives 236, m a gives 237 217.
inline const QByteArray ProductNameGlyphs("\x85\xEA\xEC\xED\xD9");

} // namespace velmora
