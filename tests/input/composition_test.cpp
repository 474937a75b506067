// Composition of a vowel key with the consonant key before it: every vowel's
// rule, every ligature, typed sequences, and the memory update.
#include "typist.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace velmora::input {
namespace {

using testing::shownGlyphs;
using testing::Typist;

/// The output of `vowel` typed right after `previous`.
SyllableComposer composed(char previous, char vowel)
{
    SyllableComposer composer;
    composer.TransliterateKey(static_cast<unsigned char>(previous));
    composer.TransliterateKey(static_cast<unsigned char>(vowel));
    return composer;
}

/// The key token that types a key character.
std::string tokenOf(char keyChar)
{
    return std::string(1, keyChar);
}

// The ligature table is the engine's own (ligatureRows()); these tests check
// that typing gives what a row says, and the bounds every row must keep.

bool afterShiftedConsonant(const LigatureRow &row)
{
    return classOf(static_cast<unsigned char>(row.previousKey)) == 6;
}

/// The glyph codes a row gives for a vowel, as shown by shownGlyphs.
std::string rowGlyphs(const LigatureRow &row, char vowel)
{
    if (vowel == 'f')
        return std::to_string(row.f);
    if (vowel == 'd')
        return std::to_string(row.d);
    std::string glyphs = std::to_string(row.x[0]);
    if (row.x[1] != 0)
        glyphs += " " + std::to_string(row.x[1]);
    return glyphs;
}

std::vector<LigatureRow> everyLigatureRow()
{
    const std::span<const LigatureRow> rows = ligatureRows();
    return {rows.begin(), rows.end()};
}

class Ligature : public ::testing::TestWithParam<LigatureRow>
{
};

TEST_P(Ligature, EngineReplacesTheConsonantOrAppendsTheSign)
{
    const LigatureRow &row = GetParam();
    const struct {
        char vowel;
        const char *sign; // appended instead after a class-6 key
    } cases[] = {{'f', nullptr}, {'d', "215"}, {'x', "216"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("vowel ") + c.vowel);
        const SyllableComposer composer = composed(row.previousKey, c.vowel);
        const bool appends = afterShiftedConsonant(row) && c.sign;
        EXPECT_EQ(shownGlyphs(composer), appends ? std::string(c.sign) : rowGlyphs(row, c.vowel));
        EXPECT_EQ(composer.ReplacePrevious, !appends);
    }
}

TEST_P(Ligature, HookErasesTheVowelAndTheConsonant)
{
    const LigatureRow &row = GetParam();
    for (char vowel : {'f', 'd', 'x'}) {
        SCOPED_TRACE(std::string("vowel ") + vowel);
        Typist typist;
        const std::string consonant = Typist::show(typist.type(tokenOf(row.previousKey))).substr(3);
        const std::vector<int> received = typist.type(tokenOf(vowel));
        if (afterShiftedConsonant(row) && vowel != 'f') {
            const char *sign = vowel == 'd' ? "215" : "216";
            EXPECT_EQ(Typist::show(received), std::string("BS ") + sign);
            EXPECT_EQ(typist.shownText(), consonant + " " + sign);
        } else {
            EXPECT_EQ(Typist::show(received), "BS BS " + rowGlyphs(row, vowel));
            EXPECT_EQ(typist.shownText(), rowGlyphs(row, vowel));
        }
    }
}

std::string ligatureName(const ::testing::TestParamInfo<LigatureRow> &info)
{
    switch (info.param.previousKey) {
    case '\'': return "Quote";
    case ';': return "Semicolon";
    case '[': return "LeftBracket";
    case ']': return "RightBracket";
    default:
        return std::string(afterShiftedConsonant(info.param) ? "Shift" : "") + info.param.previousKey;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, Ligature, ::testing::ValuesIn(everyLigatureRow()), ligatureName);

TEST(LigatureTable, HasOneRowForEveryKeyThatComposes)
{
    // Every class 5 and 6 key character has exactly one row, and only those.
    std::array<int, 128> rowsOf{};
    for (const LigatureRow &row : ligatureRows()) {
        const auto key = static_cast<unsigned char>(row.previousKey);
        ASSERT_LT(key, 128) << row.previousKey;
        ++rowsOf[key];
    }
    for (int c = 0; c < 128; ++c) {
        const KeyClass keyClass = classOf(static_cast<unsigned char>(c));
        EXPECT_EQ(rowsOf[c], keyClass == 5 || keyClass == 6 ? 1 : 0) << "code " << c;
    }
}

TEST(LigatureTable, EveryLigatureIsAGlyphAndNoneStandsForTwoSyllables)
{
    // A ligature is one or two glyph codes of the upper half, where the Tamil
    // glyphs lie; after a class-6 key only f composes, so d and x hold nothing.
    // A glyph stands for one consonant with f, and for one with d.
    std::set<int> fGlyphs;
    std::set<int> dGlyphs;
    for (const LigatureRow &row : ligatureRows()) {
        SCOPED_TRACE(std::string("after ") + row.previousKey);
        EXPECT_GE(row.f, 128);
        EXPECT_TRUE(fGlyphs.insert(row.f).second) << "f ligature " << int(row.f) << " twice";
        if (afterShiftedConsonant(row)) {
            EXPECT_EQ(row.d, 0);
            EXPECT_EQ(row.x, (velmora::input::Ligature{0, 0}));
            continue;
        }
        EXPECT_GE(row.d, 128);
        EXPECT_TRUE(dGlyphs.insert(row.d).second) << "d ligature " << int(row.d) << " twice";
        EXPECT_GE(row.x[0], 128);
        EXPECT_TRUE(row.x[1] == 0 || row.x[1] >= 128);
        // Two codes for x: the d ligature followed by a sign.
        if (row.x[1] != 0) {
            EXPECT_EQ(row.x[0], row.d);
        }
    }
}

/// One vowel after one previous key, in the engine.
struct CompositionRow {
    char previous;
    char vowel;
    const char *glyphs;
    bool replacePrevious;
};

const CompositionRow Compositions[] = {
    // After "k" (235): every vowel key.
    {'k', 'a', "217", false},
    {'k', 's', "218", false},
    {'k', 'q', "219", false},
    {'k', 'e', "133 235", true},
    {'k', 'w', "134 235", true},
    {'k', 'r', "135 235", true},
    {'k', 'z', "133 235 249", true},
    {'k', 'v', "133 235 217", true},
    {'k', 'c', "134 235 217", true},
    {'k', 'd', "136", true},
    {'k', 'x', "136 157", true},
    {'k', 'f', "170", true},
    // "g" has syllables of its own for s and q.
    {'g', 's', "130", true},
    {'g', 'q', "132", true},
    {'g', 'a', "217", false},
    {'g', 'e', "133 231", true},
    // After a class-6 key the signs take its glyph.
    {'J', 'a', "217", false},
    {'J', 's', "218", false},
    {'J', 'e', "133 189", true},
    {'J', 'c', "134 189 217", true},
    {'I', 'z', "133 221 249", true},
    // The punctuation keys are consonant keys too.
    {';', 'e', "133 183", true},
    {']', 'r', "135 185", true},
};

void PrintTo(const CompositionRow &row, std::ostream *out)
{
    *out << row.previous << ' ' << row.vowel;
}

class Composition : public ::testing::TestWithParam<CompositionRow>
{
};

TEST_P(Composition, RewritesTheGlyphBuffer)
{
    const CompositionRow &row = GetParam();
    const SyllableComposer composer = composed(row.previous, row.vowel);
    EXPECT_EQ(shownGlyphs(composer), row.glyphs);
    EXPECT_EQ(composer.ReplacePrevious, row.replacePrevious);
}

std::string compositionName(const ::testing::TestParamInfo<CompositionRow> &info)
{
    const char previous = info.param.previous;
    const std::string p = previous == ';' ? "Semicolon" : previous == ']' ? "RightBracket"
                          : std::string(previous >= 'A' && previous <= 'Z' ? "Shift" : "") + previous;
    return p + "_" + info.param.vowel;
}

INSTANTIATE_TEST_SUITE_P(EveryVowel, Composition, ::testing::ValuesIn(Compositions), compositionName);

TEST(Composition, OnlyAVowelKeyAfterAConsonantKeyComposes)
{
    // Every pair of the 56 key characters: the second is composed exactly
    // when the first is of class 5 or 6 and the second of class 4.
    const std::string keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';[]";
    for (char first : keys) {
        for (char second : keys) {
            const SyllableComposer pair = composed(first, second);
            SyllableComposer alone;
            alone.TransliterateKey(static_cast<unsigned char>(second));
            const KeyClass a = classOf(static_cast<unsigned char>(first));
            const bool composes = (a == 5 || a == 6) && classOf(static_cast<unsigned char>(second)) == 4;
            const bool same = pair.GlyphBuffer == alone.GlyphBuffer
                              && pair.ReplacePrevious == alone.ReplacePrevious;
            EXPECT_EQ(same, !composes) << first << " then " << second;
        }
    }
}

/// A sequence typed through the hook into an empty editor.
struct SequenceRow {
    const char *name;
    const char *keys;
    const char *lastRelease; // what the editor receives on the last release
    const char *text;        // the text afterwards
};

void PrintTo(const SequenceRow &row, std::ostream *out)
{
    *out << '"' << row.keys << '"';
}

class Sequence : public ::testing::TestWithParam<SequenceRow>
{
};

TEST_P(Sequence, ReplaysAndLeavesTheText)
{
    const SequenceRow &row = GetParam();
    Typist typist;
    EXPECT_EQ(Typist::show(typist.type(row.keys)), row.lastRelease);
    EXPECT_EQ(typist.shownText(), row.text);
    EXPECT_EQ(typist.editor.backspacesOnEmptyText, 0);
}

std::string sequenceName(const ::testing::TestParamInfo<SequenceRow> &info)
{
    return info.param.name;
}

const SequenceRow WorkedSequences[] = {
    {"k_a", "k a", "BS 217", "235 217"},
    {"k_e", "k e", "BS BS 133 235", "133 235"},
    {"k_c", "k c", "BS BS 134 235 217", "134 235 217"},
    {"k_f", "k f", "BS BS 170", "170"},
    {"k_d", "k d", "BS BS 136", "136"},
    {"k_x", "k x", "BS BS 136 157", "136 157"},
    {"k_s", "k s", "BS 218", "235 218"},
    {"g_s", "g s", "BS BS 130", "130"},
    {"g_q", "g q", "BS BS 132", "132"},
    {"ShiftJ_d", "J d", "BS 215", "189 215"},
    {"ShiftJ_x", "J x", "BS 216", "189 216"},
    {"ShiftJ_f", "J f", "BS BS 251", "251"},
    {"ShiftJ_e", "J e", "BS BS 133 189", "133 189"},
    {"k_t_e", "k t e", "BS BS 133 244", "235 133 244"},
    {"k_e_e", "k e e", "BS 229", "133 235 229"},
};

INSTANTIATE_TEST_SUITE_P(Worked, Sequence, ::testing::ValuesIn(WorkedSequences), sequenceName);

const SequenceRow EdgeCases[] = {
    {"FirstVowelIsNotComposed", "a", "BS 225", "225"},
    {"ShiftedVowelIsNotComposed", "k E", "BS 229", "235 229"},
    {"ShiftBBreaksComposition", "k B e", "BS 229", "235 B 229"},
    {"ShiftOBreaksComposition", "k O e", "BS 229", "235 131 229"},
    {"ShiftedConsonantAlone", "I", "BS 221", "221"},
    {"ShiftSemicolonAsSemicolon", "Shift+;", "BS 183", "183"},
    {"ShiftQuoteAsQuote", "Shift+'", "BS 167", "167"},
    {"ShiftBracketsAsBrackets", "Shift+[ Shift+]", "BS 185", "184 185"},
    {"ZAlone", "z", "BS 246 249", "246 249"},
    {"ShiftZAlone", "Z", "BS 250", "250"},
    {"ComposedAfterShiftedPunctuation", "Shift+; f", "BS BS 171", "171"},
};

INSTANTIATE_TEST_SUITE_P(Edge, Sequence, ::testing::ValuesIn(EdgeCases), sequenceName);

/// The memory after a sequence of key characters handed to the engine.
struct MemoryRow {
    const char *keys;
    char previousKey;
    int previousClass;
    int previousGlyph;
};

const MemoryRow MemoryUpdates[] = {
    {"k", 'k', 5, 235},
    {"A", 'A', 3, 225},  // the key character as handed, not lowered
    {"kB", 'B', 7, 0},   // a key without a glyph
    {"ke", 'e', 4, 133}, // a composed key: the first code of its new form
    {"kd", 'd', 4, 136},
    {"Jd", 'd', 4, 215},
    {"O", 'O', 8, 131},
    {"K", 'K', 6, 190},
    {"z", 'z', 4, 246},
};

void PrintTo(const MemoryRow &row, std::ostream *out)
{
    *out << '"' << row.keys << '"';
}

class Memory : public ::testing::TestWithParam<MemoryRow>
{
};

TEST_P(Memory, HoldsTheLastKeyItsClassAndItsFirstGlyph)
{
    const MemoryRow &row = GetParam();
    SyllableComposer composer;
    for (const char *c = row.keys; *c; ++c)
        composer.TransliterateKey(static_cast<unsigned char>(*c));
    EXPECT_EQ(composer.PreviousKey, row.previousKey);
    EXPECT_EQ(composer.PreviousClass, row.previousClass);
    EXPECT_EQ(composer.PreviousGlyph, row.previousGlyph);
}

std::string memoryName(const ::testing::TestParamInfo<MemoryRow> &info)
{
    std::string name;
    for (const char *c = info.param.keys; *c; ++c)
        name += std::string(*c >= 'A' && *c <= 'Z' ? "Shift" : "") + *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(AfterKeys, Memory, ::testing::ValuesIn(MemoryUpdates), memoryName);

TEST(Memory, ForgetIsLikeStartUp)
{
    SyllableComposer composer;
    composer.TransliterateKey('k');
    composer.Forget();
    EXPECT_EQ(composer.PreviousKey, 0);
    EXPECT_EQ(composer.PreviousClass, 0);
    EXPECT_EQ(composer.PreviousGlyph, 0);
    composer.TransliterateKey('e');
    EXPECT_EQ(shownGlyphs(composer), "229");
    EXPECT_FALSE(composer.ReplacePrevious);
}

} // namespace
} // namespace velmora::input
