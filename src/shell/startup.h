#pragma once

#include "shell/keyboard_layout_form.h"
#include "shell/main_form.h"

#include <memory>

namespace velmora {

/// The program's lasting windows. The main window is declared first so that it
/// is destroyed last.
struct Program
{
    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<TForm1> Form1;
};

/// Everything the program does before its event loop: sets the application
/// title, builds the main window hidden and runs its FormCreate (a failure is
/// reported and start-up goes on), shows the main window maximised, then
/// creates the keyboard-layout window, which shows itself centred.
Program startUp(Dialogs &dialogs);

} // namespace velmora
