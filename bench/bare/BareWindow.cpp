// The yardstick for the application's start: a bare Qt window of the main window's size and title, nothing
// else, started the same way.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Wexora"));
    window.resize(1420, 900);
    window.show();
    return QApplication::exec();
}
