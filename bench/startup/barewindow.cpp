// The yardstick of the window's start-up: a bare Qt Widgets window of the given size,
// shown as the program's main window is; with a fourth argument, that text in a label.
//
//     startup_bare_window WIDTH HEIGHT [TEXT]
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (arguments.size() >= 3)
        window.resize(arguments.at(1).toInt(), arguments.at(2).toInt());
    if (arguments.size() >= 4)
        (new QLabel(arguments.at(3), &window))->move(8, 8);
    window.show();
    return QApplication::exec();
}
