// Overlapping keys: the next key goes down before the last one came up. The
// text must be exactly that of the same keys typed one after another.
#include "typist.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::input {
namespace {

using testing::Typist;

struct RollRow {
    const char *name;
    const char *events; ///< keys down (+) and up (-) in order, see Typist::roll
    const char *text;   ///< what the editor holds afterwards
};

void PrintTo(const RollRow &row, std::ostream *out)
{
    *out << '"' << row.events << '"';
}

class Roll : public ::testing::TestWithParam<RollRow>
{
};

TEST_P(Roll, GivesTheTextOfKeysTypedOneAfterAnother)
{
    const RollRow &row = GetParam();
    Typist typist;
    typist.roll(row.events);
    EXPECT_EQ(typist.shownText(), row.text);
    EXPECT_EQ(typist.editor.backspacesOnEmptyText, 0);
    EXPECT_EQ(typist.editor.replaysOfOtherKeys, 0);
}

std::string rollName(const ::testing::TestParamInfo<RollRow> &info)
{
    return info.param.name;
}

const RollRow Rolls[] = {
    // A vowel rolled after its consonant composes with it.
    {"ConsonantThenVowel", "k+ a+ k- a-", "235 217"},
    {"ConsonantThenVowelSignBefore", "k+ e+ k- e-", "133 235"},
    {"ConsonantThenLigature", "k+ f+ k- f-", "170"},
    {"TwoConsonants", "k+ t+ k- t-", "235 244"},
    {"ThreeKeys", "k+ a+ m+ k- a- m-", "235 217 237"},
    {"LaterKeyReleasedFirst", "k+ a+ a- k-", "235 217"},
    {"UnderShift", "Shift+ k+ i+ k- i- Shift-", "190 221"},
    {"UnderShiftThenVowel", "Shift+ k+ Shift- a+ k- a-", "235 217"},
    // Keys that are not transliterated: the held key is replaced before they
    // act, then they forget it.
    {"Space", "k+ space+ k- space-", "235 space"},
    {"SpaceThenVowel", "k+ space+ k- space- f+ f-", "235 space 230"},
    {"Enter", "k+ Enter+ k- Enter-", "235 \r"},
    {"Backspace", "k+ BS+ k- BS-", ""},
    {"BackspaceAfterTwoKeys", "k+ t+ BS+ k- t- BS-", "235"},
    {"Digit", "k+ 1+ k- 1-", "235 1"},
    {"Punctuation", "k+ .+ k- .-", "235 ."},
    {"ArrowKey", "k+ Left+ k- Left- e+ e-", "235 229"},
    {"F7SwitchesAfterTheHeldKey", "k+ F7+ k- F7- a+ a-", "235 a"},
    // Auto-repeat of the held key is no overlap: all but its last Latin
    // character stay.
    {"AutoRepeat", "k+ k+ k+ k-", "k k 235"},
    {"AutoRepeatThenVowel", "k+ k+ a+ k- a-", "k 235 217"},
    // The Latin character is no longer before the caret: never replayed.
    {"CaretMovedWhileHeld", "k+ mouse k-", "k"},
    {"CaretMovedThenAnotherKey", "k+ mouse a+ k- a-", "k 225"},
    // Ctrl or Alt held when the next key goes down: as a release with them
    // held, the Latin letter stays.
    {"CtrlChordWhileHeld", "k+ Ctrl+ c+ c- Ctrl- k-", "k"},
    // Shift let go before the release: the lowercase key, as for a single key.
    {"ShiftLetGoFirst", "Shift+ k+ Shift- k-", "235"},
};

INSTANTIATE_TEST_SUITE_P(Overlap, Roll, ::testing::ValuesIn(Rolls), rollName);

TEST(Roll, KeyTypedInEnglishIsNotReplacedWhenF7GoesDownOverIt)
{
    Typist typist;
    typist.tamilMode = false;
    typist.roll("k+ F7+ k- F7-");
    EXPECT_TRUE(typist.tamilMode);
    EXPECT_EQ(typist.shownText(), "k");
    typist.roll("a+ a-");
    EXPECT_EQ(typist.shownText(), "k 225");
}

TEST(Roll, TextChangedWhileHeldIsNotErased)
{
    // A menu command (paste) puts text after the held key's character.
    Typist typist;
    typist.roll("k+");
    typist.editor.insert('x');
    typist.roll("a+ k- a-");
    EXPECT_EQ(typist.shownText(), "k x 225");
}

/// A key of the exhaustive loops: its name for Typist::roll and whether
/// Shift is held for it.
struct RollKey {
    std::string name;
    bool shift;
};

std::vector<RollKey> everyKey()
{
    std::vector<RollKey> keys;
    for (char c = 'a'; c <= 'z'; ++c) {
        keys.push_back({std::string(1, c), false});
        keys.push_back({std::string(1, c), true});
    }
    for (const char *name : {";", "'", "[", "]", "space", "Enter", "BS"})
        keys.push_back({name, false});
    return keys;
}

/// Shift goes down or up as the next key needs it.
std::string shiftFor(bool &held, bool wanted)
{
    if (held == wanted)
        return {};
    held = wanted;
    return wanted ? "Shift+ " : "Shift- ";
}

struct Typed {
    std::string text;
    std::string log;
};

Typed typeEvents(const std::string &before, const std::string &events)
{
    Typist typist;
    typist.type(before);
    typist.editor.log.clear();
    typist.roll(events);
    return {typist.shownText(), Typist::show(typist.editor.log)};
}

// Every pair of two different keys among the 56 key characters, space, Enter
// and Backspace, after
// nothing, a consonant and a class-6 key: the second key goes down before the
// first comes up, and is let go after it or before it. The editor must receive
// the same messages and end with the same text as when the first key came up
// just before the second went down. The modifiers are those held when the
// second key goes down, as for a release at that moment.
TEST(Roll, EveryOverlappingPairGivesTheTextOfThePairTypedInTurn)
{
    const std::vector<RollKey> keys = everyKey();
    int pairs = 0;
    for (const char *before : {"", "k", "K"}) {
        for (const RollKey &first : keys) {
            for (const RollKey &second : keys) {
                if (second.name == first.name)
                    continue; // one key cannot go down twice: that is auto-repeat
                bool shift = false;
                std::string start = shiftFor(shift, first.shift) + first.name + "+ ";
                start += shiftFor(shift, second.shift);
                const std::string end = shiftFor(shift, false);
                const std::string down1 = first.name + "+ ", up1 = first.name + "- ";
                const std::string down2 = second.name + "+ ", up2 = second.name + "- ";

                const Typed inTurn = typeEvents(before, start + up1 + down2 + up2 + end);
                const Typed rolled = typeEvents(before, start + down2 + up1 + up2 + end);
                const Typed nested = typeEvents(before, start + down2 + up2 + up1 + end);
                const std::string what = std::string("after \"") + before + "\": " + start
                    + down2 + up1 + up2;
                ASSERT_EQ(rolled.text, inTurn.text) << what;
                ASSERT_EQ(rolled.log, inTurn.log) << what;
                ASSERT_EQ(nested.text, inTurn.text) << what;
                ASSERT_EQ(nested.log, inTurn.log) << what;
                ++pairs;
            }
        }
    }
    EXPECT_EQ(pairs, 3 * (59 * 59 - 26 * 4 - 7));
}

// Every chain of three keys, each going down before the one before it comes
// up (a fast typist's roll), against the three typed in turn.
TEST(Roll, EveryRolledTripleGivesTheTextOfTheTripleTypedInTurn)
{
    const std::vector<RollKey> keys = everyKey();
    int triples = 0;
    for (const RollKey &a : keys) {
        for (const RollKey &b : keys) {
            for (const RollKey &c : keys) {
                if (b.name == a.name || c.name == b.name)
                    continue; // auto-repeat, not a second key
                bool shift = false;
                std::string inTurn, rolled;
                std::string s = shiftFor(shift, a.shift);
                inTurn += s + a.name + "+ ";
                rolled += s + a.name + "+ ";
                s = shiftFor(shift, b.shift);
                inTurn += s + a.name + "- " + b.name + "+ ";
                rolled += s + b.name + "+ " + a.name + "- ";
                s = shiftFor(shift, c.shift);
                inTurn += s + b.name + "- " + c.name + "+ " + c.name + "- ";
                rolled += s + c.name + "+ " + b.name + "- " + c.name + "- ";
                const Typed expected = typeEvents("", inTurn);
                const Typed actual = typeEvents("", rolled);
                ASSERT_EQ(actual.text, expected.text) << rolled;
                ASSERT_EQ(actual.log, expected.log) << rolled;
                ++triples;
            }
        }
    }
    // For a middle letter key 57 keys may stand on each side of it, for the
    // seven other keys 58.
    EXPECT_EQ(triples, 52 * 57 * 57 + 7 * 58 * 58);
}

} // namespace
} // namespace velmora::input
