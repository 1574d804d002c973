#include "app/MainWindow.h"

namespace wexora {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Wexora"));
    resize(960, 640);
}

} // namespace wexora
