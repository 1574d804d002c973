#pragma once

#include "workspace/AgencyPage.h"

#include <QMainWindow>

namespace wexora {

// The application's main window, created on first use and kept when closed; the workspace pages it shows
// arrive with the workspace.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    AgencyPage page() const { return m_page; }
    void setPage(AgencyPage page);

signals:
    void pageChanged(wexora::AgencyPage page);

private:
    AgencyPage m_page = AgencyPage::moment;
};

} // namespace wexora
