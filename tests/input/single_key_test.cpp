// Single keys: the class table, the transliterated keys, the key character of
// each key and modifier state, and the glyph codes of every key alone.
#include "typist.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

namespace velmora::input {
namespace {

using testing::shownGlyphs;
using testing::Typist;

TEST(KeyClassTable, HoldsTheClassOfEveryCharacterCode)
{
    // The table as ranges and character lists, written out independently.
    std::array<int, 128> expected;
    // -1 marks a code that no range or list below has claimed, so a gap in this expectation is
    // told apart from a wrong entry in the real table.
    expected.fill(-1);
    const auto set = [&](int from, int to, int keyClass) {
        for (int c = from; c <= to; ++c)
            expected[c] = keyClass;
    };
    // Stops at the string's zero byte, so code 0 can only come from set(). The cast keeps the
    // index from going negative where char is signed.
    const auto setEach = [&](const char *chars, int keyClass) {
        for (; *chars; ++chars)
            expected[static_cast<unsigned char>(*chars)] = keyClass;
    };
    set(0, 7, 0), set(11, 12, 0), set(14, 26, 0), set(28, 31, 0), set(127, 127, 0);
    set(32, 38, 1), set(40, 58, 1), set(60, 64, 1), set(92, 92, 1), set(94, 96, 1), set(123, 126, 1);
    set(8, 10, 2), set(27, 27, 2);
    setEach("ACDEFQRSVWXZ", 3);
    setEach("acdefqrsvwxz", 4);
    setEach("';[]bghijklmnoptuy", 5);
    // The other fourteen letters share class 5 in lowercase, while their capitals split into
    // classes 6, 7 and 8.
    setEach("IJKLU", 6);
    setEach("BGHMNPTY", 7);
    setEach("O", 8);
    set(13, 13, 9);

    for (int c = 0; c < 128; ++c) {
        ASSERT_NE(expected[c], -1) << "code " << c << " is in no class";
        EXPECT_EQ(KeyClassTable[c], expected[c]) << "code " << c;
        EXPECT_EQ(classOf(static_cast<unsigned char>(c)), expected[c]) << "code " << c;
    }
    for (int c = 128; c < 256; ++c)
        EXPECT_EQ(classOf(static_cast<unsigned char>(c)), 0) << "code " << c;
}

TEST(IsTransliteratedKey, AcceptsOnlyTheLetterKeysAndFourPunctuationKeys)
{
    // The counter must be wider than the 16-bit key: a std::uint16_t would wrap from 0xFFFF to 0
    // and the loop would never end.
    for (unsigned vk = 0; vk <= 0xFFFF; ++vk) {
        const bool expected = (vk >= 65 && vk <= 90) || vk == 186 || vk == 219 || vk == 221 || vk == 222;
        ASSERT_EQ(IsTransliteratedKey(static_cast<std::uint16_t>(vk)), expected) << "virtual key " << vk;
    }
}

/// One key of the single-key table: without Shift and with Shift alone.
struct SingleKeyRow {
    std::uint16_t vk;
    char keyChar;
    int keyClass;
    // Decimal codes in buffer order, parted by spaces as shownGlyphs() writes them; an empty
    // string means the key gives no glyph.
    const char *glyphs;
    char shiftedKeyChar;
    int shiftedClass;
    const char *shiftedGlyphs;
};

// The punctuation rows are alike in both halves, because Shift does not change their key
// character. Among the class 3 and 4 letters only z gives different glyphs with Shift: 246 249
// alone, 250 shifted.
const SingleKeyRow SingleKeyTable[] = {
    {65, 'a', 4, "225", 'A', 3, "225"},
    {66, 'b', 5, "226", 'B', 7, ""},
    {67, 'c', 4, "227", 'C', 3, "227"},
    {68, 'd', 4, "228", 'D', 3, "228"},
    {69, 'e', 4, "229", 'E', 3, "229"},
    {70, 'f', 4, "230", 'F', 3, "230"},
    {71, 'g', 5, "231", 'G', 7, ""},
    {72, 'h', 5, "232", 'H', 7, ""},
    {73, 'i', 5, "233", 'I', 6, "221"},
    {74, 'j', 5, "234", 'J', 6, "189"},
    {75, 'k', 5, "235", 'K', 6, "190"},
    {76, 'l', 5, "236", 'L', 6, "191"},
    {77, 'm', 5, "237", 'M', 7, ""},
    {78, 'n', 5, "238", 'N', 7, ""},
    {79, 'o', 5, "239", 'O', 8, "131"},
    {80, 'p', 5, "240", 'P', 7, ""},
    {81, 'q', 4, "241", 'Q', 3, "241"},
    {82, 'r', 4, "242", 'R', 3, "242"},
    {83, 's', 4, "243", 'S', 3, "243"},
    {84, 't', 5, "244", 'T', 7, ""},
    {85, 'u', 5, "245", 'U', 6, "220"},
    {86, 'v', 4, "246", 'V', 3, "246"},
    {87, 'w', 4, "247", 'W', 3, "247"},
    {88, 'x', 4, "248", 'X', 3, "248"},
    {89, 'y', 5, "249", 'Y', 7, ""},
    {90, 'z', 4, "246 249", 'Z', 3, "250"},
    {186, ';', 5, "183", ';', 5, "183"},
    {222, '\'', 5, "167", '\'', 5, "167"},
    {219, '[', 5, "184", '[', 5, "184"},
    {221, ']', 5, "185", ']', 5, "185"},
};

// GoogleTest finds this through the argument's namespace when it reports a parameter; without it
// the row would be printed as raw bytes.
void PrintTo(const SingleKeyRow &row, std::ostream *out)
{
    *out << "virtual key " << row.vk;
}

class SingleKey : public ::testing::TestWithParam<SingleKeyRow>
{
};

// Shift counts only when it is the sole modifier: on the K key Shift gives 'K', but Ctrl+Shift
// gives 'k'.
TEST_P(SingleKey, KeyCharacterDependsOnShiftAlone)
{
    const SingleKeyRow &row = GetParam();
    EXPECT_EQ(KeystrokeHook::keyCharacter(row.vk, NoModifier), row.keyChar);
    EXPECT_EQ(KeystrokeHook::keyCharacter(row.vk, ShiftModifier), row.shiftedKeyChar);
    // Every other modifier state gives the unshifted character.
    const unsigned others[] = {CtrlModifier, AltModifier, CtrlModifier | ShiftModifier,
                               AltModifier | ShiftModifier, CtrlModifier | AltModifier | ShiftModifier};
    for (unsigned modifiers : others)
        EXPECT_EQ(KeystrokeHook::keyCharacter(row.vk, modifiers), row.keyChar) << "modifiers " << modifiers;
}

TEST_P(SingleKey, EngineWritesTheGlyphsOfTheClass)
{
    const SingleKeyRow &row = GetParam();
    for (auto [keyChar, keyClass, glyphs] : {std::tuple(row.keyChar, row.keyClass, row.glyphs),
                                             std::tuple(row.shiftedKeyChar, row.shiftedClass, row.shiftedGlyphs)}) {
        SCOPED_TRACE(std::string("key character ") + keyChar);
        // A new composer for each half, so the shifted key does not see the unshifted one as its
        // previous key.
        SyllableComposer composer;
        const auto c = static_cast<unsigned char>(keyChar);
        EXPECT_EQ(classOf(c), keyClass);
        composer.TransliterateKey(c);
        EXPECT_EQ(shownGlyphs(composer), glyphs);
        // Only class 6 erases its Latin letter through the extra backspace.
        EXPECT_EQ(composer.ReplacePrevious, keyClass == 6);
        EXPECT_EQ(composer.PreviousKey, c);
        EXPECT_EQ(composer.PreviousClass, keyClass);
        // Only the first glyph is remembered: 246 for z, though 249 follows it. For a key without
        // glyphs it is the zero byte that ends the empty buffer.
        EXPECT_EQ(composer.PreviousGlyph, composer.GlyphBuffer[0]);
    }
}

TEST_P(SingleKey, HookErasesTheLatinCharacterOnceThenSendsTheGlyphs)
{
    const SingleKeyRow &row = GetParam();
    for (auto [modifiers, glyphs] : {std::pair(NoModifier, row.glyphs), std::pair(ShiftModifier, row.shiftedGlyphs)}) {
        SCOPED_TRACE(modifiers == ShiftModifier ? "with Shift" : "alone");
        Typist typist;
        typist.press(row.vk, modifiers);
        const std::string latin = typist.editor.text.substr(typist.editor.text.size() - 1);
        const std::vector<int> received = typist.release(row.vk, modifiers);
        if (*glyphs) {
            // One backspace is expected for class 6 too, where the composer sets ReplacePrevious.
            // For z the log reads BS 246 249.
            EXPECT_EQ(Typist::show(received), std::string("BS ") + glyphs);
            EXPECT_EQ(typist.shownText(), glyphs);
        } else {
            // No glyph: nothing is sent and the Latin capital stays.
            EXPECT_EQ(Typist::show(received), "");
            EXPECT_EQ(typist.editor.text, latin);
        }
        // The class 6 capitals raise this flag in the composer; it must be down again after the
        // release, or it would carry over into the next key.
        EXPECT_FALSE(typist.composer.ReplacePrevious);
    }
}

TEST_P(SingleKey, WithTamilTypingOffTheLatinCharacterStays)
{
    const SingleKeyRow &row = GetParam();
    Typist typist;
    typist.tamilMode = false;
    typist.press(row.vk, NoModifier);
    EXPECT_FALSE(typist.hook.keyReleased(false, row.vk, NoModifier, typist.editor));
    EXPECT_EQ(Typist::show(typist.editor.log), "");
    EXPECT_EQ(typist.editor.text, std::string(1, row.keyChar));
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// punctuation keys are spelled out. Codes 65 to 90 are the ASCII capitals and serve as their own
// names.
std::string rowName(const ::testing::TestParamInfo<SingleKeyRow> &info)
{
    switch (info.param.vk) {
    case 186: return "Semicolon";
    case 222: return "Quote";
    case 219: return "LeftBracket";
    case 221: return "RightBracket";
    default: return std::string(1, static_cast<char>(info.param.vk));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKey, SingleKey, ::testing::ValuesIn(SingleKeyTable), rowName);

TEST(SingleKey, CapsLockPlaysNoPart)
{
    Typist typist;
    // Caps Lock makes the editor insert 'K', yet the hook goes by key and modifiers and sends 235,
    // the glyph of 'k', rather than 190.
    EXPECT_EQ(Typist::show(typist.type("Caps k")), "BS 235");
    EXPECT_EQ(typist.shownText(), "235");
    // With Shift and Caps Lock the editor inserts a lowercase letter; the key
    // is still the shifted one.
    EXPECT_EQ(Typist::show(typist.type("K")), "BS 190");
    EXPECT_EQ(typist.shownText(), "235 190");
}

TEST(SingleKey, AutoRepeatReplacesOnlyTheLastLatinCharacter)
{
    Typist typist;
    for (int i = 0; i < 3; ++i)
        typist.press('K', NoModifier);
    EXPECT_EQ(Typist::show(typist.release('K', NoModifier)), "BS 235");
    EXPECT_EQ(typist.shownText(), "k k 235");
}

TEST(SingleKey, ShiftLetGoBeforeTheLetterGivesTheLowercaseKey)
{
    Typist typist;
    // 16 is the Shift key. The capital K is already in the text when Shift comes up; the modifiers
    // at the release decide, so the glyph of 'k' replaces that capital.
    typist.press(16, ShiftModifier);
    typist.press('K', ShiftModifier);
    typist.release(16, NoModifier);
    EXPECT_EQ(Typist::show(typist.release('K', NoModifier)), "BS 235");
    EXPECT_EQ(typist.shownText(), "235");
}

TEST(SingleKey, KeysThatAreNotTransliteratedHaveNoKeyCharacter)
{
    // 64 and 91 border the letter range, and 187 and 220 lie beside accepted punctuation keys, so
    // a range one too wide fails here.
    for (std::uint16_t vk : {0, 8, 13, 32, 48, 57, 64, 91, 112, 118, 187, 190, 220})
        EXPECT_EQ(KeystrokeHook::keyCharacter(vk, NoModifier), 0) << "virtual key " << vk;
}

} // namespace
} // namespace velmora::input
