#pragma once

class QToolButton;

namespace velmora {

/// Gives a tool button its group behaviour. Index 0: a plain command button.
/// Above 0: a latched button (checkable; "down" is isChecked()). A click first
/// flips the state, then emits clicked(); a button that goes down, by a click
/// or by setChecked(true) from code, releases the other buttons of the same
/// index on the same parent without emitting their clicked(). All buttons of a
/// group may be up: a click on a down button releases it.
void setGroupIndex(QToolButton *button, int groupIndex);
int groupIndex(const QToolButton *button);

} // namespace velmora
