#include "shell/startup.h"

#include "toolkit/application_title.h"
#include "shell/keyboard_layout_form.h"
#include "shell/main_form.h"

#include <QScreen>

namespace velmora {

Program startUp(Dialogs &dialogs)
{
    setApplicationTitle(QStringLiteral("Velmora 6 for Windows 95"));

    Program program;
    program.MainForm = std::make_unique<TMainForm>(dialogs);
    TMainForm &mainForm = *program.MainForm;
    mainForm.dispatch([&] { mainForm.FormCreate(); });
    // The restored size, for when the window is restored or no window manager
    // maximises it: most of the screen, as a default placement would give.
    if (const QScreen *screen = mainForm.screen())
        mainForm.resize(screen->availableSize() * 3 / 4);
    mainForm.showMaximized();

    program.Form1 = std::make_unique<TForm1>();
    mainForm.setKeyboardLayoutForm(program.Form1.get());
    return program;
}

} // namespace velmora
