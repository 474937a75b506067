#pragma once

#include <array>
#include <cstdint>
#include <span>

// The Tamil typing engine: key classes, the glyph codes of single keys and the
// composition of a vowel key with the consonant key typed before it. No Qt.
namespace velmora::input {

using KeyClass = std::uint8_t;

/// The class (0-9) of every character code 0-127.
extern const std::array<KeyClass, 128> KeyClassTable;

/// Class of a key character; characters above 127 are class 0.
KeyClass classOf(unsigned char keyChar);

/// One or two glyph codes; a second code of 0 means there is only one.
using Ligature = std::array<unsigned char, 2>;

/// The ligatures that stand in place of the glyph of the previous key when
/// the vowel key f, d or x follows it. After a class-6 key, d and x append a
/// sign instead (215, 216) and never look here, so those rows hold 0.
struct LigatureRow {
    char previousKey;
    unsigned char f;
    unsigned char d;
    Ligature x;
};

/// The ligature table: one row for each key of class 5 or 6.
std::span<const LigatureRow> ligatureRows();

/// True for the virtual keys that are transliterated: the letters 65-90 and the
/// keys of ";" (186), "[" (219), "]" (221) and "'" (222).
bool IsTransliteratedKey(std::uint16_t virtualKey);

/// The engine state of one editor: the output of the last key and the memory of
/// the key before it.
class SyllableComposer
{
public:
    /// Processes one key character: single-key output, composition with the
    /// previous key, memory update. Afterwards GlyphBuffer holds the glyph codes
    /// to send, ended by 0, and ReplacePrevious says whether the glyph typed
    /// before must be erased too.
    void TransliterateKey(unsigned char keyChar);

    /// Forgets the previous key, as at start-up: the next vowel composes with
    /// nothing. Called when anything but a transliterated key changed the text
    /// or moved the caret.
    void Forget();

    std::array<unsigned char, 5> GlyphBuffer{};
    bool ReplacePrevious = false;

    unsigned char PreviousKey = 0;
    KeyClass PreviousClass = 0;
    unsigned char PreviousGlyph = 0;

private:
    void ComposeWithPrevious(unsigned char vowel);
};

} // namespace velmora::input
