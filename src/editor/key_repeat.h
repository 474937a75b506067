#pragma once

namespace velmora {

/// Makes a held key arrive as repeated key presses with one release at the
/// end, as the editor's owner expects. X11 by default sends a release before
/// every repeated press, and Qt tells the two apart only when the next press
/// is already queued, which under load it sometimes is not. Asking the X
/// server for detectable auto-repeat removes the guess. Does nothing on other
/// platforms; safe to call more than once.
void useDetectableAutoRepeat();

} // namespace velmora
