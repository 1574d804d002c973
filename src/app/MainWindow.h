#pragma once

#include <QMainWindow>

namespace wexora {

// The application's main window; its pages arrive with the workspace.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace wexora
