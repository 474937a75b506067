#pragma once

// The modifier keys of a key event as bits: the editor reports them in these
// bits and the typing engine reads them, so both share this one definition.
namespace velmora::input {

enum Modifier : unsigned {
    NoModifier = 0,
    ShiftModifier = 1,
    CtrlModifier = 2,
    AltModifier = 4,
};

} // namespace velmora::input
