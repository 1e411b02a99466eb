// The yardstick of the window's start-up: a bare Qt Widgets window of the given size,
// shown as the program's main window is.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (arguments.size() >= 3)
        window.resize(arguments.at(1).toInt(), arguments.at(2).toInt());
    window.show();
    return QApplication::exec();
}
