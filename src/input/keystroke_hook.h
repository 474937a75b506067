#pragma once

#include "input/syllable_composer.h"

#include <bitset>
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

    /// The key character for a transliterated virtual key and its modifiers:
    /// ; ' [ ] whatever the modifiers; a letter key gives its capital with Shift
    /// alone, else its lowercase letter. 0 for a key that is not transliterated.
    static unsigned char keyCharacter(std::uint16_t virtualKey, unsigned modifiers);

    /// Handles a key going down in the editor (typed or sent). Forgets the
    /// previous key unless this is a key that will be transliterated on its
    /// release, a modifier key alone (Shift, Ctrl, Alt, Caps Lock), or a
    /// backspace sent by the hook's own replay. With Tamil typing off a letter
    /// key forgets too: the editor keeps its Latin letter.
    void keyPressed(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers);

    /// Handles a key release in the editor: when Tamil typing is on and the key
    /// is transliterated, replays its glyph codes into the editor. A letter
    /// released with Ctrl or Alt held is not transliterated (the editor inserted
    /// nothing for it); it only forgets the previous key. So does the release of
    /// a key that went down with Ctrl or Alt held (Ctrl let go first) or that
    /// keyPressed never saw go down (pressed in another control). Returns
    /// true when the key was transliterated, even if its replay is empty
    /// (Shift+B sends nothing).
    bool keyReleased(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                     EditorPort &editor);

private:
    SyllableComposer &m_composer;
    bool m_replaying = false;
    /// Transliterated keys whose latest key-down, without Ctrl or Alt, made the
    /// editor insert a Latin character, and which are not released yet.
    std::bitset<256> m_typedKeys;
};

} // namespace velmora::input
