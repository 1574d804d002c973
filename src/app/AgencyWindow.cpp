#include "app/AgencyWindow.h"

namespace wexora {

AgencyWindow::AgencyWindow(const QString& title, QWidget* parent) : ContentHost(parent, Qt::Window)
{
    setWindowTitle(title);
}

} // namespace wexora
