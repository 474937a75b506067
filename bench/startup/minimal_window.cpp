// The yardstick of the start-up benchmark: the least a Qt Widgets program does
// to put a window with a line of text on the screen. The text matters: the
// first text a program lays out starts Qt's font system, which every real
// window pays for, the About box included.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt Window"));
    window.resize(422, 335);
    QLabel label(QStringLiteral("Minimal Qt Window"), &window);
    label.move(8, 8);
    window.show();
    return app.exec();
}
