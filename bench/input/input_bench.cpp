/*
 * Measures the processor cost of turning keystrokes into Tamil text, with no window or real
 * editor. Three benchmarks cycle through the same key string: one feeds characters straight to the
 * composer, the other two convert them to virtual keys and send presses and releases through the
 * hook into a stub editor. Composer and hook outlive the timed loop, so each key meets the state
 * its predecessors left.
 */
#include "input/keystroke_hook.h"
#include "input/syllable_composer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

namespace {

using namespace velmora::input;

// A Tamil sentence's worth of keys: consonants, composed vowels, shifted keys.
constexpr char Keys[] = "kftekxgsJdnaIzm;e]rbvuc'w[qhLyo";

void BM_TransliterateKey(benchmark::State &state)
{
    SyllableComposer composer;
    std::size_t i = 0;
    for (auto _ : state) {
        composer.TransliterateKey(static_cast<unsigned char>(Keys[i]));
        benchmark::DoNotOptimize(composer.GlyphBuffer);
        // The subtraction leaves out the string's terminating zero, so index 30, the last key,
        // wraps to 0.
        i = (i + 1) % (sizeof Keys - 1);
    }
}
BENCHMARK(BM_TransliterateKey);

class NullEditor : public EditorPort
{
public:
    // A running mix of backspaces and character codes, not a count; it only gives the calls an
    // observable effect.
    unsigned sent = 0;
    void sendBackspace() override { benchmark::DoNotOptimize(++sent); }
    void sendChar(unsigned char code) override { benchmark::DoNotOptimize(sent += code); }
    bool typedCharacterBeforeCaret(std::uint16_t) const override { return true; }
};

/// The virtual key and modifiers that type a key character.
std::pair<std::uint16_t, unsigned> strokeOf(char c)
{
    switch (c) {
    case ';': return {186, NoModifier};
    case '\'': return {222, NoModifier};
    case '[': return {219, NoModifier};
    case ']': return {221, NoModifier};
    default: break;
    }
    // Lowercase letters map to their uppercase code: 'k' (107) gives 75 unshifted, while 'J' falls
    // through as 74 with Shift.
    if (c >= 'a' && c <= 'z')
        return {static_cast<std::uint16_t>(c - 32), NoModifier};
    return {static_cast<std::uint16_t>(c), ShiftModifier};
}

void BM_KeyPressAndRelease(benchmark::State &state)
{
    SyllableComposer composer;
    KeystrokeHook hook(composer);
    NullEditor editor;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto [vk, modifiers] = strokeOf(Keys[i]);
        hook.keyPressed(true, vk, modifiers, editor);
        benchmark::DoNotOptimize(hook.keyReleased(true, vk, modifiers, editor));
        i = (i + 1) % (sizeof Keys - 1);
    }
}
BENCHMARK(BM_KeyPressAndRelease);

/// Two keys rolled: the second goes down before the first comes up.
void BM_RolledPair(benchmark::State &state)
{
    SyllableComposer composer;
    KeystrokeHook hook(composer);
    NullEditor editor;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto [vk1, modifiers1] = strokeOf(Keys[i]);
        const auto [vk2, modifiers2] = strokeOf(Keys[(i + 1) % (sizeof Keys - 1)]);
        hook.keyPressed(true, vk1, modifiers1, editor);
        hook.keyPressed(true, vk2, modifiers2, editor);
        // Both releases carry the second key's modifiers, as those are held by then: for 's' then
        // 'J', 's' comes up with Shift down.
        benchmark::DoNotOptimize(hook.keyReleased(true, vk1, modifiers2, editor));
        benchmark::DoNotOptimize(hook.keyReleased(true, vk2, modifiers2, editor));
        // With 31 keys, steps of two run through the even indexes, then from 30 to 1 and the odd
        // ones, so every neighbouring pair gets rolled.
        i = (i + 2) % (sizeof Keys - 1);
    }
}
BENCHMARK(BM_RolledPair);

} // namespace
