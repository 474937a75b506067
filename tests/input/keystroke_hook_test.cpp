// The hook: which releases are replayed, when the previous key is forgotten,
// and the bounds of every replay.
#include "typist.h"

#include <gtest/gtest.h>

namespace velmora::input {
namespace {

using testing::Typist;

/// A sequence typed through the hook, after `before` typed with Tamil typing
/// off (so the editor holds Latin text the replay must not touch).
struct HookRow {
    const char *name;
    const char *before;
    const char *keys;
    const char *lastRelease;
    const char *text;
};

void PrintTo(const HookRow &row, std::ostream *out)
{
    *out << '"' << row.keys << '"';
}

class Hook : public ::testing::TestWithParam<HookRow>
{
};

TEST_P(Hook, ReplaysAndLeavesTheText)
{
    const HookRow &row = GetParam();
    Typist typist;
    typist.tamilMode = false;
    typist.type(row.before);
    typist.tamilMode = true;
    typist.composer.Forget(); // the shell forgets on every switch of Tamil typing
    EXPECT_EQ(Typist::show(typist.type(row.keys)), row.lastRelease);
    EXPECT_EQ(typist.shownText(), row.text);
}

std::string hookName(const ::testing::TestParamInfo<HookRow> &info)
{
    return info.param.name;
}

// A letter released with Ctrl or Alt held inserted nothing, so nothing is
// erased, and the next vowel is not composed.
const HookRow CtrlOrAltHeld[] = {
    {"CtrlA_KeepsTheSelectedDocument", "a b c", "Ctrl+a", "", "a b c"},
    {"CtrlA_ThenAVowelReplacesTheSelection", "a b c", "k Ctrl+a e", "BS 229", "229"},
    {"CtrlC", "", "k Ctrl+c", "", "235"},
    {"CtrlC_ThenVowel", "", "k Ctrl+c f", "BS 230", "235 230"},
    {"AltF_ThenVowel", "", "k Alt+f e", "BS 229", "235 229"},
    {"CtrlShiftK", "", "k Ctrl+Shift+k", "", "235"},
    {"CtrlAlt", "", "k Ctrl+Alt+e", "", "235"},
    {"CtrlSemicolon", "", "k Ctrl+;", "", "235"},
    {"AltQuote_ThenVowel", "", "k Alt+' e", "BS 229", "235 229"},
    {"ShiftAloneStillComposes", "", "k Shift+J f", "BS BS 251", "235 251"},
};

INSTANTIATE_TEST_SUITE_P(CtrlOrAlt, Hook, ::testing::ValuesIn(CtrlOrAltHeld), hookName);

// Anything but a transliterated key forgets the previous key, so a vowel after
// it erases only its own Latin letter.
const HookRow Forgetting[] = {
    {"Space", "", "k space f", "BS 230", "235 space 230"},
    {"Backspace", "x", "k BS e", "BS 229", "x 229"},
    {"BackspaceOnTheWholeText", "", "k BS e", "BS 229", "229"},
    {"Enter", "", "k Enter e", "BS 229", "235 \r 229"},
    {"Digit", "", "k 1 e", "BS 229", "235 1 229"},
    {"OtherPunctuation", "", "k . e", "BS 229", "235 . 229"},
    {"ArrowKey", "", "k Left e", "BS 229", "235 229"},
    {"DeleteKey", "", "k Delete e", "BS 229", "235 229"},
    {"MousePress", "", "k mouse e", "BS 229", "235 229"},
    {"F7TwiceAround", "", "k F7 F7 e", "BS 229", "235 229"},
    {"LetterInEnglish", "", "k F7 a F7 e", "BS 229", "235 a 229"},
    // Modifier keys alone, and the replay's own backspaces, forget nothing.
    {"ShiftAlone", "", "k Shift e", "BS BS 133 235", "133 235"},
    {"CtrlAlone", "", "k Ctrl f", "BS BS 170", "170"},
    {"AltAlone", "", "k Alt d", "BS BS 136", "136"},
    {"CapsLock", "", "k Caps e", "BS BS 133 235", "133 235"},
    {"ReplayBackspaces", "", "k t e", "BS BS 133 244", "235 133 244"},
};

INSTANTIATE_TEST_SUITE_P(Forget, Hook, ::testing::ValuesIn(Forgetting), hookName);

TEST(Hook, CtrlLetGoBeforeTheLetterDoesNotEraseTheSelection)
{
    Typist typist;
    typist.tamilMode = false;
    typist.type("a b c");
    typist.tamilMode = true;
    typist.press(17, CtrlModifier);
    typist.press('A', CtrlModifier);
    typist.release(17, NoModifier);
    EXPECT_FALSE(typist.hook.keyReleased(true, 'A', NoModifier, typist.editor));
    EXPECT_EQ(Typist::show(typist.editor.log), "");
    EXPECT_EQ(typist.shownText(), "a b c");
}

TEST(Hook, CtrlPressedBeforeTheReleaseLeavesTheLatinLetter)
{
    Typist typist;
    typist.type("k");
    typist.press('A', NoModifier);
    typist.press(17, CtrlModifier);
    typist.editor.log.clear();
    EXPECT_FALSE(typist.hook.keyReleased(true, 'A', CtrlModifier, typist.editor));
    EXPECT_EQ(Typist::show(typist.editor.log), "");
    EXPECT_EQ(typist.shownText(), "235 a");
    EXPECT_EQ(typist.composer.PreviousClass, 0);
}

TEST(Hook, ALetterTypedWithTamilTypingOffForgets)
{
    // Even if the mode was switched without a Forget, the English letter
    // stands between the consonant and the next vowel.
    Typist typist;
    typist.type("k");
    typist.tamilMode = false;
    typist.type("a");
    typist.tamilMode = true;
    EXPECT_EQ(Typist::show(typist.type("e")), "BS 229");
    EXPECT_EQ(typist.shownText(), "235 a 229");
}

TEST(Hook, KeyPressedElsewhereIsNotReplayed)
{
    // A key that went down in another control and came up in the editor
    // inserted nothing here.
    Typist typist;
    typist.type("k");
    typist.editor.log.clear();
    EXPECT_FALSE(typist.hook.keyReleased(true, 'E', NoModifier, typist.editor));
    EXPECT_EQ(Typist::show(typist.editor.log), "");
    EXPECT_EQ(typist.shownText(), "235");
    EXPECT_EQ(typist.composer.PreviousClass, 0);
}

TEST(Hook, ReleasesThatAreNotTransliteratedChangeNothing)
{
    Typist typist;
    typist.type("k");
    typist.editor.log.clear();
    for (std::uint16_t vk : {8, 13, 16, 17, 32, 37, 49, 118, 190}) {
        EXPECT_FALSE(typist.hook.keyReleased(true, vk, NoModifier, typist.editor)) << vk;
        EXPECT_FALSE(typist.hook.keyReleased(false, vk, NoModifier, typist.editor)) << vk;
    }
    EXPECT_EQ(typist.composer.PreviousKey, 'k');
    EXPECT_EQ(Typist::show(typist.editor.log), "");
}

TEST(Hook, AKeyWithoutAGlyphIsTransliteratedButSendsNothing)
{
    Typist typist;
    typist.press(16, ShiftModifier);
    typist.press('B', ShiftModifier);
    EXPECT_TRUE(typist.hook.keyReleased(true, 'B', ShiftModifier, typist.editor));
    EXPECT_EQ(Typist::show(typist.editor.log), "");
    EXPECT_EQ(typist.composer.PreviousKey, 'B');
}

TEST(Hook, AnEditorFailureEndsTheReplay)
{
    // An exception from the editor must not leave the hook believing it is
    // still replaying, or no later key would forget.
    struct ThrowingEditor : EditorPort {
        void sendBackspace() override { throw std::runtime_error("read error"); }
        void sendChar(unsigned char) override {}
        bool typedCharacterBeforeCaret(std::uint16_t) const override { return true; }
    } failing;
    Typist typist;
    typist.hook.keyPressed(true, 'K', NoModifier, failing);
    EXPECT_THROW(typist.hook.keyReleased(true, 'K', NoModifier, failing), std::runtime_error);
    typist.type("space");
    EXPECT_EQ(typist.composer.PreviousClass, 0);
}

// Every pair and triple of the 56 key characters, typed into an empty editor:
// each release sends at most two backspaces, then at most three characters,
// all of them glyph codes 130-253, and never erases more than was typed.
TEST(Hook, EveryReplayOfPairsAndTriplesStaysInBounds)
{
    const std::string keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';[]";
    std::vector<std::string> tokens;
    for (char c : keys)
        tokens.emplace_back(1, c);

    const auto check = [](Typist &typist, const std::string &key, const std::string &sequence) {
        const std::vector<int> received = typist.type(key);
        int backspaces = 0;
        int characters = 0;
        for (int entry : received) {
            if (entry < 0) {
                ASSERT_EQ(characters, 0) << sequence << ": backspace after a character";
                ++backspaces;
            } else {
                ++characters;
                ASSERT_GE(entry, 130) << sequence;
                ASSERT_LE(entry, 253) << sequence;
            }
        }
        ASSERT_LE(backspaces, 2) << sequence;
        ASSERT_LE(characters, 3) << sequence;
        ASSERT_EQ(typist.editor.backspacesOnEmptyText, 0) << sequence;
        ASSERT_FALSE(typist.composer.ReplacePrevious) << sequence;
    };

    int sequences = 0;
    for (const std::string &first : tokens) {
        for (const std::string &second : tokens) {
            Typist pair;
            check(pair, first, first + second);
            check(pair, second, first + second);
            for (const std::string &third : tokens) {
                Typist triple;
                const std::string sequence = first + second + third;
                check(triple, first, sequence);
                check(triple, second, sequence);
                check(triple, third, sequence);
                if (::testing::Test::HasFatalFailure())
                    return;
                ++sequences;
            }
        }
    }
    EXPECT_EQ(sequences, 56 * 56 * 56);
}

} // namespace
} // namespace velmora::input
