#include "dialogs.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    velmora::QtDialogs dialogs;
    const velmora::Program program = velmora::startUp(dialogs);
    return app.exec();
}
