#pragma once

#include "syllable_composer.h"

#include <cstdint>

// The key-release hook: turns a released key into a replay of backspaces and
// glyph codes through an abstract editor, so it can be tested without a widget.
namespace velmora::input {

/// Modifier keys held at the release, as bits.
enum Modifier : unsigned {
    NoModifier = 0,
    ShiftModifier = 1,
    CtrlModifier = 2,
    AltModifier = 4,
};

/// What the hook needs of the editor. Each call is carried out completely
/// before it returns.
class EditorPort
{
public:
    virtual ~EditorPort() = default;
    /// A backspace key-down, as if typed.
    virtual void sendBackspace() = 0;
    /// One 8-bit character, as if typed.
    virtual void sendChar(unsigned char code) = 0;
};

class KeystrokeHook
{
public:
    explicit KeystrokeHook(SyllableComposer &composer) : m_composer(composer) {}

    /// The key character for a transliterated virtual key and its modifiers.
    static unsigned char keyCharacter(std::uint16_t virtualKey, unsigned modifiers);

    /// Handles a key going down in the editor (typed or sent). Forgets the
    /// previous key unless this is a key that will be transliterated on its
    /// release, a modifier key alone (Shift, Ctrl, Alt, Caps Lock), or a
    /// backspace sent by the hook's own replay.
    void keyPressed(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers);

    /// Handles a key release in the editor: when Tamil typing is on and the key
    /// is transliterated, replays its glyph codes into the editor. A letter
    /// released with Ctrl or Alt held is not transliterated (the editor inserted
    /// nothing for it); it only forgets the previous key. Returns true when the
    /// key was replayed.
    bool keyReleased(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                     EditorPort &editor);

private:
    SyllableComposer &m_composer;
    bool m_replaying = false;
};

} // namespace velmora::input
