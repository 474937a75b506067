#pragma once

#include "input/modifier.h"
#include "input/syllable_composer.h"

#include <bitset>
#include <cstdint>
#include <functional>

// The key-release hook: turns a released key into a replay of backspaces and
// glyph codes through an abstract editor, so it can be tested without a widget.
namespace velmora::input {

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
    /// True while nothing has changed since the latest key-down of virtualKey
    /// typed its character, so that character is directly before the caret.
    virtual bool typedCharacterBeforeCaret(std::uint16_t virtualKey) const = 0;
    /// Runs the replay of virtualKey (its backspaces and characters) as one
    /// edit, together with the edit that typed the key's own character.
    virtual void replay(std::uint16_t /*virtualKey*/, const std::function<void()> &sends) { sends(); }
};

class KeystrokeHook
{
public:
    explicit KeystrokeHook(SyllableComposer &composer) : m_composer(composer) {}

    /// The key character for a transliterated virtual key and its modifiers:
    /// ; ' [ ] whatever the modifiers; a letter key gives its capital with Shift
    /// alone, else its lowercase letter. 0 for a key that is not transliterated.
    static unsigned char keyCharacter(std::uint16_t virtualKey, unsigned modifiers);

    /// Handles a key going down in the editor (typed or sent), before the
    /// editor acts on it. A transliterated key that went down earlier and is
    /// still held is handled first, as if released at this moment with these
    /// modifiers, so overlapping keys give the text of the same keys typed one
    /// after another; its own release then does nothing. Neither the held
    /// key's auto-repeat nor a modifier key alone counts as such a key.
    ///
    /// Then forgets the previous key unless this is a key that will be
    /// transliterated on its release, a modifier key alone (Shift, Ctrl, Alt,
    /// Caps Lock), or a backspace sent by the hook's own replay. With Tamil
    /// typing off a letter key forgets too: the editor keeps its Latin letter.
    void keyPressed(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                    EditorPort &editor);

    /// Handles a key release in the editor: when Tamil typing is on and the key
    /// is the held transliterated key, replays its glyph codes into the editor.
    /// Returns true when the key was transliterated, even if its replay is
    /// empty (Shift+B sends nothing). See replayHeldKey for the keys that are
    /// not replayed.
    bool keyReleased(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                     EditorPort &editor);

private:
    /// Transliterates the held key as released now. A letter with Ctrl or Alt
    /// held, or a key whose Latin character is no longer directly before the
    /// caret (the caret moved, the text changed), is not replayed: a backspace
    /// would erase text the user did not type. It only forgets the previous key.
    bool replayHeldKey(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                       EditorPort &editor);

    SyllableComposer &m_composer;
    bool m_replaying = false;
    /// The transliterated key whose latest key-down, without Ctrl or Alt, made
    /// the editor insert a Latin character, until it is released or handled
    /// because another key went down; 0 for none.
    std::uint16_t m_heldKey = 0;
    /// Transliterated keys seen going down in the editor and not released yet.
    std::bitset<256> m_downKeys;
};

} // namespace velmora::input
