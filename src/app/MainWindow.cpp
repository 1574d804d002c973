#include "app/MainWindow.h"

namespace wexora {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Wexora"));
}

void MainWindow::setPage(AgencyPage page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged(page);
}

} // namespace wexora
