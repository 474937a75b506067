#include "input/syllable_composer.h"

namespace velmora::input {

// Class of every character code. 3: shifted vowel keys, 4: vowel keys,
// 5: consonant keys and ' ; [ ], 6: shifted consonant keys with a glyph of
// their own, 7: shifted keys without a glyph, 8: "O", 9: carriage return,
// 2: backspace, tab, line feed, escape, 1: other printable characters,
// 0: other control characters.
const std::array<KeyClass, 128> KeyClassTable = {
    0, 0, 0, 0, 0, 0, 0, 0, //   0-7
    2, 2, 2, 0, 0, 9, 0, 0, //   8-15   BS TAB LF . . CR . .
    0, 0, 0, 0, 0, 0, 0, 0, //  16-23
    0, 0, 0, 2, 0, 0, 0, 0, //  24-31   . . . ESC . . . .
    1, 1, 1, 1, 1, 1, 1, 5, //  32-39   space ! " # $ % & '
    1, 1, 1, 1, 1, 1, 1, 1, //  40-47   ( ) * + , - . /
    1, 1, 1, 1, 1, 1, 1, 1, //  48-55   0-7
    1, 1, 1, 5, 1, 1, 1, 1, //  56-63   8 9 : ; < = > ?
    1, 3, 7, 3, 3, 3, 3, 7, //  64-71   @ A B C D E F G
    7, 6, 6, 6, 6, 7, 7, 8, //  72-79   H I J K L M N O
    7, 3, 3, 3, 7, 6, 3, 3, //  80-87   P Q R S T U V W
    3, 7, 3, 5, 1, 5, 1, 1, //  88-95   X Y Z [ \ ] ^ _
    1, 4, 5, 4, 4, 4, 4, 5, //  96-103  ` a b c d e f g
    5, 5, 5, 5, 5, 5, 5, 5, // 104-111  h i j k l m n o
    5, 4, 4, 4, 5, 5, 4, 4, // 112-119  p q r s t u v w
    4, 5, 4, 1, 1, 1, 1, 0, // 120-127  x y z { | } ~ DEL
};

namespace {

constexpr KeyClass ShiftedVowel = 3;
constexpr KeyClass Vowel = 4;
constexpr KeyClass Consonant = 5;
constexpr KeyClass ShiftedConsonant = 6;
constexpr KeyClass ShiftedO = 8;

constexpr LigatureRow LigatureRows[] = {
    //  P      f    d    x
    {'\'', 176, 151, {158}},
    {';', 171, 137, {162}},
    {'[', 180, 148, {164}},
    {']', 182, 152, {152, 157}},
    {'b', 214, 150, {150, 157}},
    {'g', 174, 138, {159}},
    {'h', 172, 142, {154}},
    {'i', 181, 147, {161}},
    {'j', 168, 139, {212}},
    {'k', 170, 136, {136, 157}},
    {'l', 166, 141, {155}},
    {'m', 178, 143, {156}},
    {'n', 173, 153, {153, 157}},
    {'o', 213, 149, {165}},
    {'p', 179, 144, {163}},
    {'t', 177, 140, {140, 157}},
    {'u', 169, 145, {145, 157}},
    {'y', 175, 193, {210}},
    {'I', 223, 0, {}},
    {'J', 251, 0, {}},
    {'K', 252, 0, {}},
    {'L', 253, 0, {}},
    {'U', 222, 0, {}},
};

/// One column of LigatureRows as a table indexed by the previous key character.
template <typename T>
constexpr std::array<T, 128> ligatureColumn(T LigatureRow::*column)
{
    std::array<T, 128> table{};
    for (const LigatureRow &row : LigatureRows)
        table[static_cast<unsigned char>(row.previousKey)] = row.*column;
    return table;
}

constexpr std::array<unsigned char, 128> LigatureTableF = ligatureColumn(&LigatureRow::f);
constexpr std::array<unsigned char, 128> LigatureTableD = ligatureColumn(&LigatureRow::d);
constexpr std::array<Ligature, 128> LigatureTableX = ligatureColumn(&LigatureRow::x);

} // namespace

std::span<const LigatureRow> ligatureRows()
{
    return LigatureRows;
}

namespace {

/// Glyph of a consonant key (class 5): its code + 128, except for the four
/// punctuation keys.
unsigned char consonantGlyph(unsigned char keyChar)
{
    switch (keyChar) {
    case ';': return 183;
    case '[': return 184;
    case '\'': return 167;
    case ']': return 185;
    default: return static_cast<unsigned char>(keyChar + 128);
    }
}

/// Glyph of a shifted consonant key with a glyph of its own (class 6).
unsigned char shiftedConsonantGlyph(unsigned char keyChar)
{
    switch (keyChar) {
    case 'J': return 189;
    case 'K': return 190;
    case 'L': return 191;
    case 'U': return 220;
    default: return 221; // 'I'
    }
}

} // namespace

KeyClass classOf(unsigned char keyChar)
{
    return keyChar < KeyClassTable.size() ? KeyClassTable[keyChar] : 0;
}

bool IsTransliteratedKey(std::uint16_t virtualKey)
{
    return (virtualKey >= 65 && virtualKey <= 90) || virtualKey == 186 || virtualKey == 219
           || virtualKey == 221 || virtualKey == 222;
}

void SyllableComposer::TransliterateKey(unsigned char keyChar)
{
    ReplacePrevious = false;
    GlyphBuffer.fill(0);
    std::size_t pos = 0;
    const auto write = [&](unsigned char code) { GlyphBuffer[pos++] = code; };

    const KeyClass keyClass = classOf(keyChar);
    switch (keyClass) {
    case ShiftedVowel:
    case Vowel: {
        // A shifted vowel key writes what its lowercase key writes, except "Z".
        const unsigned char vowel =
            (keyClass == ShiftedVowel && keyChar != 'Z') ? keyChar + 32 : keyChar;
        if (vowel == 'z') {
            write(246);
            write(249);
        } else if (vowel == 'Z') {
            write(250);
        } else {
            write(static_cast<unsigned char>(vowel + 128));
        }
        break;
    }
    case Consonant:
        write(consonantGlyph(keyChar));
        break;
    case ShiftedConsonant:
        // The hook erases the Latin letter of these keys through the extra
        // backspace rather than the one for its class.
        write(shiftedConsonantGlyph(keyChar));
        ReplacePrevious = true;
        break;
    case ShiftedO:
        write(131);
        break;
    default: // classes 0, 1, 2, 7, 9: no glyph
        break;
    }

    if ((PreviousClass == Consonant || PreviousClass == ShiftedConsonant) && keyClass == Vowel)
        ComposeWithPrevious(keyChar);

    PreviousGlyph = GlyphBuffer[0];
    PreviousKey = keyChar;
    PreviousClass = keyClass;
}

void SyllableComposer::Forget()
{
    PreviousKey = 0;
    PreviousClass = 0;
    PreviousGlyph = 0;
}

void SyllableComposer::ComposeWithPrevious(unsigned char vowel)
{
    const unsigned char g = PreviousGlyph;
    const bool afterG = PreviousKey == 'g';
    const bool afterShiftedConsonant = PreviousClass == ShiftedConsonant;

    // Signs appended after the consonant leave its glyph alone; every other
    // form is written in place of it.
    auto append = [this](unsigned char sign) {
        GlyphBuffer = {sign, 0, 0, 0, 0};
        ReplacePrevious = false;
    };
    auto rewrite = [this](unsigned char a, unsigned char b = 0, unsigned char c = 0) {
        GlyphBuffer = {a, b, c, 0, 0};
        ReplacePrevious = true;
    };

    switch (vowel) {
    case 'a': append(217); break;
    case 's': afterG ? rewrite(130) : append(218); break;
    case 'q': afterG ? rewrite(132) : append(219); break;
    case 'e': rewrite(133, g); break;
    case 'w': rewrite(134, g); break;
    case 'r': rewrite(135, g); break;
    case 'z': rewrite(133, g, 249); break;
    case 'v': rewrite(133, g, 217); break;
    case 'c': rewrite(134, g, 217); break;
    case 'd':
        afterShiftedConsonant ? append(215) : rewrite(LigatureTableD[PreviousKey]);
        break;
    case 'x':
        if (afterShiftedConsonant)
            append(216);
        else
            rewrite(LigatureTableX[PreviousKey][0], LigatureTableX[PreviousKey][1]);
        break;
    case 'f': rewrite(LigatureTableF[PreviousKey]); break;
    default: break;
    }
}

} // namespace velmora::input
