// The yardstick of the start-up benchmark: the least a Qt Widgets program does
// to put a window on the screen.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt Window"));
    window.resize(422, 335);
    window.show();
    return app.exec();
}
