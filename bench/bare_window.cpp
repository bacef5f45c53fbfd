// A bare Qt window, the yardstick of the program's start-up (bench/startup.sh): the
// least any Qt program does before its first window is on the screen.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.setWindowTitle(QStringLiteral("Zimbeta"));
    window.show();
    return app.exec();
}
