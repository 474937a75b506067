// A program that links only the engine: no Qt, no test framework. Types "k f"
// and checks that the hook replays two backspaces and the ligature 170.
#include "input/keystroke_hook.h"
#include "input/syllable_composer.h"

#include <cstdio>
#include <string>

namespace {

class RecordingEditor : public velmora::input::EditorPort
{
public:
    std::string received;
    void sendBackspace() override { received += "BS "; }
    void sendChar(unsigned char code) override { received += std::to_string(code) + " "; }
    // Only keys are typed, so each key's character is the last thing in.
    bool typedCharacterBeforeCaret(std::uint16_t) const override { return true; }
};

} // namespace

int main()
{
    using namespace velmora::input;
    SyllableComposer composer;
    KeystrokeHook hook(composer);
    RecordingEditor editor;
    for (std::uint16_t key : {'K', 'F'}) {
        hook.keyPressed(true, key, NoModifier, editor);
        editor.received.clear();
        hook.keyReleased(true, key, NoModifier, editor);
    }
    std::printf("%s\n", editor.received.c_str());
    return editor.received == "BS BS 170 " ? 0 : 1;
}
