#pragma once

#include "app/ProductLayers.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class QMenuBar;
class QWidget;

namespace wexora {

class ProductController;

// The application's delegate: when launching has finished it builds the main menu and creates and starts the
// composition root, which it then owns until the process ends. It keeps the application running when the
// last window closes, brings the main window back on a reopen request, and serves the two menu actions that
// belong to it. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(ProductLayers layers, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // The three menus: the application menu (under the application's name), 编辑 and 窗口. ⌘ is Ctrl. Their
    // keys act in every window of the application (the root gives the secondary windows the same actions).
    QMenuBar* buildMainMenu();
    void startProduct();

    static bool shouldTerminateAfterLastWindowClosed() { return false; }
    // Another launch asked for the application: shows the main window unless a window that can become main
    // is on screen. Answers true.
    bool handleReopen();

    void checkForUpdates();
    // `represented`: the page's name; anything else does nothing.
    void showAgencyPage(const QVariant& represented);

    // Whether a visible, not minimised window that can become main is among them (panels, tool windows,
    // dialogs and popups cannot).
    static bool hasVisibleMainWindow(const QList<QWidget*>& windows);
    // Top-level widgets the window manager does not hold (the embedded tray icon, the pet, the shield's
    // panels): never main windows, and never hidden with the application.
    static bool isOutsideTheWindowManager(const QWidget* window);

    ProductController* product() const { return m_product.get(); }

private:
    ProductLayers m_layers;
    std::unique_ptr<ProductController> m_product;
};

} // namespace wexora
