#include "input/keystroke_hook.h"

namespace velmora::input {

namespace {

constexpr std::uint16_t VkShift = 16;
constexpr std::uint16_t VkControl = 17;
constexpr std::uint16_t VkMenu = 18; // Alt
constexpr std::uint16_t VkCapital = 20; // Caps Lock
constexpr std::uint16_t VkLeftWin = 91;
constexpr std::uint16_t VkRightWin = 92;
constexpr std::uint16_t VkLeftShift = 160; // 160-165: left and right Shift, Ctrl, Alt
constexpr std::uint16_t VkRightMenu = 165;

/// Keys that change neither the text nor the caret when pressed alone.
bool isModifierKey(std::uint16_t virtualKey)
{
    return virtualKey == VkShift || virtualKey == VkControl || virtualKey == VkMenu
           || virtualKey == VkCapital || virtualKey == VkLeftWin || virtualKey == VkRightWin
           || (virtualKey >= VkLeftShift && virtualKey <= VkRightMenu);
}

/// With Ctrl or Alt held the editor inserts no character for a letter key.
bool insertsNothing(unsigned modifiers)
{
    return (modifiers & (CtrlModifier | AltModifier)) != 0;
}

/// The classes whose Latin character is erased by one backspace of its own;
/// class 6 is erased through ReplacePrevious, class 7 stays in the text.
bool erasesLatinCharacter(KeyClass keyClass)
{
    return keyClass == 3 || keyClass == 4 || keyClass == 5 || keyClass == 8;
}

} // namespace

unsigned char KeystrokeHook::keyCharacter(std::uint16_t virtualKey, unsigned modifiers)
{
    switch (virtualKey) {
    case 186: return ';';
    case 222: return '\'';
    case 219: return '[';
    case 221: return ']';
    default: break;
    }
    if (virtualKey < 'A' || virtualKey > 'Z')
        return 0;
    // Only Shift alone gives the capital; Caps Lock plays no part.
    return static_cast<unsigned char>(modifiers == ShiftModifier ? virtualKey : virtualKey + 32);
}

void KeystrokeHook::keyPressed(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                              EditorPort &editor)
{
    if (m_replaying || isModifierKey(virtualKey))
        return;
    if (m_heldKey != 0 && m_heldKey != virtualKey) {
        // Another key goes down before the held one came up: the held key's
        // character is still the last one typed, so it is replaced now, before
        // the new key's character goes in after it.
        const std::uint16_t held = m_heldKey;
        m_heldKey = 0;
        replayHeldKey(tamilMode, held, modifiers, editor);
    }
    const bool transliterated = IsTransliteratedKey(virtualKey);
    const bool typed = transliterated && !insertsNothing(modifiers);
    if (transliterated) {
        m_downKeys[virtualKey] = true;
        m_heldKey = typed ? virtualKey : 0;
    }
    if (tamilMode && typed)
        return; // its release replaces the Latin letter and updates the memory
    m_composer.Forget();
}

bool KeystrokeHook::keyReleased(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                                EditorPort &editor)
{
    if (!IsTransliteratedKey(virtualKey))
        return false;
    const bool wentDownHere = m_downKeys[virtualKey];
    m_downKeys[virtualKey] = false;
    if (virtualKey == m_heldKey) {
        m_heldKey = 0;
        return replayHeldKey(tamilMode, virtualKey, modifiers, editor);
    }
    // A key that went down in another control inserted nothing here. A key
    // already handled when the next key went down, or typed with Ctrl or Alt
    // (which forgot at its key-down), has nothing left to do.
    if (tamilMode && !wentDownHere)
        m_composer.Forget();
    return false;
}

bool KeystrokeHook::replayHeldKey(bool tamilMode, std::uint16_t virtualKey, unsigned modifiers,
                                  EditorPort &editor)
{
    if (!tamilMode)
        return false;
    if (insertsNothing(modifiers) || !editor.typedCharacterBeforeCaret(virtualKey)) {
        m_composer.Forget();
        return false;
    }

    const unsigned char keyChar = keyCharacter(virtualKey, modifiers);
    m_composer.TransliterateKey(keyChar);

    editor.replay(virtualKey, [&] {
        // The replay's own backspaces must not forget the memory just
        // written; the flag is lowered even if the editor throws.
        struct Replaying {
            bool &flag;
            explicit Replaying(bool &f) : flag(f) { flag = true; }
            ~Replaying() { flag = false; }
        } replaying(m_replaying);

        if (erasesLatinCharacter(classOf(keyChar)))
            editor.sendBackspace();
        if (m_composer.ReplacePrevious) {
            editor.sendBackspace();
            m_composer.ReplacePrevious = false;
        }
        for (unsigned char code : m_composer.GlyphBuffer) {
            if (code == 0)
                break;
            editor.sendChar(code);
        }
    });
    return true;
}

} // namespace velmora::input
