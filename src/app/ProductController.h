#pragma once

#include "app/DailyReport.h"
#include "app/MenuBarRow.h"
#include "app/ProductLayers.h"
#include "backend/BackendConfig.h"
#include "design/AgencyAppearance.h"
#include "overlay/WexoraFloatingPetContext.h"
#include "pet/WexoraPetPanelModel.h"
#include "platform/Updater.h"
#include "workspace/AgencyPage.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QNetworkAccessManager;
class QWidget;

namespace wexora {

class AccountService;
class AgencyController;
class AgencyHotkey;
class AgencyWindow;
class ApplicationAppearance;
class FocusRing;
class AccountSessionAdapter;
class EventLogger;
class BrowserPartsLoader;
class HardwareId;
class MainWindow;
class MenuBarPopover;
class NativeShieldCoordinator;
class NotificationService;
class ShieldSession;
class ShieldStore;
class StatusItem;
class UpdateService;
class WexoraFloatingPetController;

// The composition root: builds every long-lived service in order, wires them to each other and to its
// window openers, starts them, and owns all of it for the rest of the process. Main thread only.
class ProductController final : public QObject, public WexoraFloatingPetContextProviding {
    Q_OBJECT

public:
    static constexpr int kReportIntervalMs = 60 * 1000;
    static constexpr int kMetaIntervalMs = 21'600 * 1000;

    explicit ProductController(ProductLayers layers, QObject* parent = nullptr);
    ~ProductController() override;

    // Starts everything, once: services, the status item, the main window and the timers.
    void start();

    // The main menu, installed on the main window when it is built (the window takes it over).
    void setMainMenu(QMenuBar* menu);

    // The window openers: build the window on first use, then bring it to the front and activate it.
    void showMainWindow();
    void showSettingsWindow();
    void showReportWindow();
    void showChatsWindow();

    // The page the main window shows (also before it exists).
    void setPage(AgencyPage page);
    AgencyPage page() const { return m_page; }

    void togglePopover();
    void updateStatusIcon(bool paused);
    // The tray item's right-click menu: 打开Wexora, 设置…, 今日报告, 防护会话, 显示浮动桌宠 (while the floating pet is
    // switched off) and 退出. None before start.
    QMenu* trayMenu() const { return m_trayMenu.get(); }
    // "隐藏": the application's windows leave the screen (never the tray item, the pet or the shield's panels);
    // the next window opener brings them back.
    void hideApplication();
    void postDailyReport(const QDateTime& now);
    // The report timer's step.
    void reportTick();
    // The meta timer's step: the backend's minimum version again (nothing is sent without a backend).
    void metaTick();

    ShieldStore& store() const { return *m_store; }
    NotificationService& notifications() const { return *m_notifications; }
    UpdateService& updates() const { return *m_updates; }
    AccountService& account() const { return *m_account; }
    // The browser parts, loaded when the web path or a sign-in first needs a page.
    BrowserPartsLoader& browser() const { return *m_browser; }
    ShieldSession& session() const { return *m_session; }
    NativeShieldCoordinator& native() const { return *m_native; }
    AgencyController& agency() const { return *m_agency; }
    AgencyHotkey* hotkey() const { return m_hotkey.get(); }
    const std::optional<BackendConfig>& backendConfig() const { return m_backendConfig; }

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    AgencyWindow* settingsWindow() const { return m_settingsWindow.get(); }
    AgencyWindow* reportWindow() const { return m_reportWindow.get(); }
    AgencyWindow* chatsWindow() const { return m_chatsWindow.get(); }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    MenuBarPopover& popover() const { return *m_popover; }
    const SourceApp& menuSourceApp() const { return m_menuSourceApp; }
    const QTimer* reportTimer() const { return m_reportTimer.get(); }
    const QTimer* metaTimer() const { return m_metaTimer.get(); }
    bool isStarted() const { return m_started; }

    // The appearance the popover and the secondary windows are drawn in: the workspace store's choice.
    AgencyAppearance currentAppearance() const;

    // What a popover row does, wired to this controller.
    MenuBarActions menuBarActions();

    // The desktop pet: which form shows for the settings, and the chat in front for the floating pet.
    WexoraPetDisplayState petDisplayState() const;
    void applyPetDisplayState(const WexoraPetDisplayState& state);
    void refreshPetDisplay();
    std::optional<WexoraFloatingPetContext> floatingPetContext() const override;
    bool floatingPetContextIsStill() const override;
    void watchFloatingPetContext(std::function<void()> changed) override;
    void closeFloatingPet();
    void setFloatingPetEnabled(bool enabled);
    WexoraFloatingPetController* floatingPet() const { return m_floatingPet.get(); }

private:
    void installStatusItem();
    void wireAgency();
    bool settingsPaused() const;
    void presentUpdateResult(const UpdateCheckResult& result);
    // Builds the window with the content `makeContent` makes on first use; then presents it.
    AgencyWindow& secondaryWindow(std::unique_ptr<AgencyWindow>& field, const QString& title, QSize size, QSize minSize,
                                  const QString& autosaveName,
                                  const std::function<QWidget*(AgencyWindow&)>& makeContent);
    // Shows, raises and activates the window; the windows "隐藏" took away come back with it.
    void present(QWidget& window);
    void buildTrayMenu();
    void refreshTrayMenu();
    EventLogger& eventLog();
    QNetworkAccessManager* network();
    const HardwareId& hardware();

    ProductLayers m_layers;
    // What the layers left out, made here: the event log, the network access and the machine identity.
    std::unique_ptr<EventLogger> m_ownLog;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::unique_ptr<HardwareId> m_ownHardware;
    std::unique_ptr<ShieldStore> m_store;
    std::unique_ptr<NotificationService> m_notifications;
    std::unique_ptr<UpdateService> m_updates;
    std::unique_ptr<BrowserPartsLoader> m_browser;
    std::unique_ptr<AccountService> m_account;
    std::unique_ptr<AccountSessionAdapter> m_sessionAccount;
    std::unique_ptr<ShieldSession> m_session;
    std::unique_ptr<NativeShieldCoordinator> m_native;
    std::unique_ptr<AgencyController> m_agency;
    std::unique_ptr<ApplicationAppearance> m_applicationAppearance;
    std::unique_ptr<FocusRing> m_focusRing;
    std::unique_ptr<AgencyHotkey> m_hotkey;
    std::optional<BackendConfig> m_backendConfig;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<AgencyWindow> m_settingsWindow;
    std::unique_ptr<AgencyWindow> m_reportWindow;
    std::unique_ptr<AgencyWindow> m_chatsWindow;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<MenuBarPopover> m_popover;
    SourceApp m_menuSourceApp;
    std::unique_ptr<QTimer> m_reportTimer;
    std::unique_ptr<QTimer> m_metaTimer;
    std::unique_ptr<DailyReport> m_dailyReport;
    std::unique_ptr<WexoraFloatingPetController> m_floatingPet;
    std::optional<WexoraPetDisplayState> m_lastPetDisplayState;
    QPointer<QMenuBar> m_mainMenu;
    std::unique_ptr<QMenu> m_trayMenu;
    QAction* m_showPetAction = nullptr;
    QList<QPointer<QWidget>> m_hiddenWindows;
    std::optional<bool> m_lastPaused;
    AgencyPage m_page = AgencyPage::moment;
    bool m_started = false;
};

} // namespace wexora
