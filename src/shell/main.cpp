#include "toolkit/dialogs.h"
#include "shell/startup.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    // The program keeps no settings between runs. Qt's file and colour dialogs
    // store their state through QSettings; point that at a folder that lives
    // only as long as the process (it outlives the application object, whose
    // clean-up may still write), so nothing is left in the user's home.
    const QTemporaryDir settingsDir;
    if (settingsDir.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    QApplication app(argc, argv);
    velmora::QtDialogs dialogs;
    const velmora::Program program = velmora::startUp(dialogs);
    return app.exec();
}
