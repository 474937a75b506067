#pragma once

#include "input/keystroke_hook.h"
#include "input/syllable_composer.h"

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora::input::testing {

/// An editor that models its text as bytes with the caret at the end. Like the
/// real editor, a sent backspace raises a key-down (reaching the hook); a sent
/// character raises only a key press. Everything received is logged in order.
/// Every change counts as a new version, so the editor knows whether the
/// character a key typed is still the last thing that happened.
class FakeEditor : public EditorPort
{
public:
    FakeEditor(KeystrokeHook &hook, const bool &tamilMode) : m_hook(hook), m_tamilMode(tamilMode) {}

    void sendBackspace() override
    {
        log.push_back(-1);
        m_hook.keyPressed(m_tamilMode, 8, NoModifier, *this);
        erase();
    }

    void sendChar(unsigned char code) override
    {
        log.push_back(code);
        insert(code);
    }

    bool typedCharacterBeforeCaret(std::uint16_t virtualKey) const override
    {
        return virtualKey == m_typedKey && m_typedVersion == m_version;
    }

    void replay(std::uint16_t virtualKey, const std::function<void()> &sends) override
    {
        // The hook replays only a key whose character it was told is the last.
        if (!typedCharacterBeforeCaret(virtualKey))
            ++replaysOfOtherKeys;
        sends();
    }

    /// A key-down that types a character.
    void typed(std::uint16_t virtualKey, unsigned char c)
    {
        insert(c);
        m_typedKey = virtualKey;
        m_typedVersion = m_version;
    }

    /// A character inserted in place of the selection.
    void insert(unsigned char c)
    {
        if (allSelected)
            text.clear();
        allSelected = false;
        text.push_back(static_cast<char>(c));
        ++m_version;
    }

    /// The caret moved, or something else than typing changed the selection.
    void moveCaret() { ++m_version; }

    /// Backspace: erases the selection, else the character before the caret.
    void erase()
    {
        if (allSelected)
            text.clear();
        else if (!text.empty())
            text.pop_back();
        else
            ++backspacesOnEmptyText;
        allSelected = false;
        ++m_version;
    }

    std::string text;
    bool allSelected = false;
    int backspacesOnEmptyText = 0;
    int replaysOfOtherKeys = 0;
    /// What the editor received: -1 for a backspace key-down, else a character.
    std::vector<int> log;

private:
    KeystrokeHook &m_hook;
    const bool &m_tamilMode;
    int m_version = 0;
    std::uint16_t m_typedKey = 0;
    int m_typedVersion = -1;
};

/// The glyph codes of the composer's GlyphBuffer up to its zero byte, as
/// "133 235".
inline std::string shownGlyphs(const SyllableComposer &composer)
{
    std::string out;
    for (unsigned char code : composer.GlyphBuffer) {
        if (code == 0)
            break;
        if (!out.empty())
            out += ' ';
        out += std::to_string(code);
    }
    return out;
}

/// Types keys into a FakeEditor through the hook: each key goes down (the
/// editor inserts its Latin character, as the real one does before the
/// release) and comes up again.
class Typist
{
public:
    SyllableComposer composer;
    KeystrokeHook hook{composer};
    bool tamilMode = true;
    bool capsLock = false;
    FakeEditor editor{hook, tamilMode};

    /// Presses a key: calls the hook, then does what the editor does with it.
    void press(std::uint16_t vk, unsigned modifiers)
    {
        hook.keyPressed(tamilMode, vk, modifiers, editor);
        const bool plain = (modifiers & (CtrlModifier | AltModifier)) == 0;
        const bool shift = (modifiers & ShiftModifier) != 0;
        if (vk >= 'A' && vk <= 'Z') {
            if (plain) {
                editor.typed(vk, static_cast<unsigned char>(shift != capsLock ? vk : vk + 32));
            } else if (vk == 'A' && modifiers == CtrlModifier) {
                editor.allSelected = true;
                editor.moveCaret();
            }
        } else if (const char c = punctuation(vk, shift); c != 0) {
            if (plain)
                editor.typed(vk, static_cast<unsigned char>(c));
        } else if (vk == 8) {
            editor.erase();
        } else if (vk == 20) {
            capsLock = !capsLock;
        } else if (vk == 118) {
            tamilMode = !tamilMode;
        }
    }

    /// Releases a key; returns what the editor received during the release.
    std::vector<int> release(std::uint16_t vk, unsigned modifiers)
    {
        editor.log.clear();
        hook.keyReleased(tamilMode, vk, modifiers, editor);
        return editor.log;
    }

    /// Types a space-separated list of keys: "k" a letter key, "K" Shift with
    /// it, "; ' [ ]" their keys, "Shift+;", "Ctrl+a", "Alt+Shift+f" and so on
    /// with modifiers held around the key, "space", "BS", "Enter", "Delete",
    /// "Left", "F7", "Caps", "1", ".", "Shift" / "Ctrl" / "Alt" alone, and
    /// "mouse" (a mouse press, on which the shell forgets the previous key).
    /// Returns what the editor received during the last key's release.
    std::vector<int> type(const std::string &keys)
    {
        std::istringstream in(keys);
        std::string key;
        std::vector<int> last;
        while (in >> key)
            last = typeOne(key);
        return last;
    }

    /// Presses and releases keys in the order given, for overlapping keys:
    /// "k+" puts the k key down, "k-" lets it go; "Shift+", "Ctrl-" and so on
    /// change the modifiers held for the keys that follow; "mouse" as in
    /// type(). Letters are named in lowercase; Shift makes the capital.
    /// Nothing is cleared: editor.log gathers everything the hook sent.
    void roll(const std::string &events)
    {
        std::istringstream in(events);
        std::string event;
        while (in >> event) {
            if (event == "mouse") {
                typeOne(event);
                continue;
            }
            const char direction = event.back();
            if (event.size() < 2 || (direction != '+' && direction != '-'))
                throw std::invalid_argument("not a key going down or up: " + event);
            const std::string name = event.substr(0, event.size() - 1);
            const std::uint16_t vk = virtualKeyOf(name);
            const unsigned bit = name == "Shift" ? ShiftModifier
                : name == "Ctrl"                 ? CtrlModifier
                : name == "Alt"                  ? AltModifier
                                                 : NoModifier;
            if (direction == '+') {
                m_held |= bit;
                press(vk, m_held);
            } else {
                m_held &= ~bit;
                hook.keyReleased(tamilMode, vk, m_held, editor);
            }
        }
    }

    /// The text shown as in the tables: glyph codes as numbers, other
    /// characters as themselves, a space as "space".
    std::string shownText() const { return show(editor.text); }

    static std::string show(const std::string &bytes)
    {
        std::string out;
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (!out.empty())
                out += ' ';
            if (c >= 128)
                out += std::to_string(c);
            else if (c == ' ')
                out += "space";
            else
                out += static_cast<char>(c);
        }
        return out;
    }

    /// A replay log as "BS BS 133 235".
    static std::string show(const std::vector<int> &log)
    {
        std::string out;
        for (int entry : log) {
            if (!out.empty())
                out += ' ';
            out += entry < 0 ? std::string("BS") : std::to_string(entry);
        }
        return out;
    }

private:
    unsigned m_held = NoModifier; ///< modifiers held during roll()

    static char punctuation(std::uint16_t vk, bool shift)
    {
        switch (vk) {
        case 186: return shift ? ':' : ';';
        case 222: return shift ? '"' : '\'';
        case 219: return shift ? '{' : '[';
        case 221: return shift ? '}' : ']';
        case 32: return ' ';
        case 13: return '\r';
        case 49: return shift ? '!' : '1';
        case 190: return shift ? '>' : '.';
        default: return 0;
        }
    }

    static std::uint16_t virtualKeyOf(const std::string &name)
    {
        if (name.size() == 1) {
            const char c = name[0];
            if (c >= 'a' && c <= 'z')
                return static_cast<std::uint16_t>(c - 32);
            if (c >= 'A' && c <= 'Z')
                return static_cast<std::uint16_t>(c);
            switch (c) {
            case ';': return 186;
            case '\'': return 222;
            case '[': return 219;
            case ']': return 221;
            case '1': return 49;
            case '.': return 190;
            default: break;
            }
        }
        if (name == "space") return 32;
        if (name == "BS") return 8;
        if (name == "Enter") return 13;
        if (name == "Delete") return 46;
        if (name == "Left") return 37;
        if (name == "F7") return 118;
        if (name == "Caps") return 20;
        if (name == "Shift") return 16;
        if (name == "Ctrl") return 17;
        if (name == "Alt") return 18;
        throw std::invalid_argument("unknown key " + name);
    }

    std::vector<int> typeOne(std::string key)
    {
        if (key == "mouse") {
            composer.Forget();
            editor.moveCaret();
            return {};
        }
        unsigned modifiers = NoModifier;
        for (;;) {
            if (key.rfind("Shift+", 0) == 0) {
                modifiers |= ShiftModifier;
                key.erase(0, 6);
            } else if (key.rfind("Ctrl+", 0) == 0) {
                modifiers |= CtrlModifier;
                key.erase(0, 5);
            } else if (key.rfind("Alt+", 0) == 0) {
                modifiers |= AltModifier;
                key.erase(0, 4);
            } else {
                break;
            }
        }
        // A capital letter is typed with Shift.
        if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
            modifiers |= ShiftModifier;

        // The modifiers go down first and come up last, each reaching the hook.
        unsigned held = NoModifier;
        const std::pair<unsigned, std::uint16_t> order[] = {
            {ShiftModifier, 16}, {CtrlModifier, 17}, {AltModifier, 18}};
        for (auto [bit, vk] : order) {
            if (modifiers & bit) {
                held |= bit;
                press(vk, held);
            }
        }
        const std::uint16_t vk = virtualKeyOf(key);
        press(vk, modifiers);
        std::vector<int> received = release(vk, modifiers);
        for (auto [bit, modifierVk] : order) {
            if (modifiers & bit) {
                held &= ~bit;
                release(modifierVk, held);
            }
        }
        return received;
    }
};

} // namespace velmora::input::testing
