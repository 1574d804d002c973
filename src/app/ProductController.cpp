#include "app/ProductController.h"

#include "account/AccountConstruction.h"
#include "account/AccountService.h"
#include "app/AccountSessionAdapter.h"
#include "app/AgencyWindow.h"
#include "app/AppDelegate.h"
#include "app/LazyBrowser.h"
#include "app/MainWindow.h"
#include "app/MenuBarPopover.h"
#include "app/MenuBarPopoverView.h"
#include "app/PopoverPlacement.h"
#include "app/StatusItem.h"
#include "app/WindowFrames.h"
#include "backend/BackendConfig.h"
#include "counter/NativeCounterController.h"
#include "design/AgencyThemed.h"
#include "design/AgencyWindowChrome.h"
#include "design/ApplicationAppearance.h"
#include "design/DesignResources.h"
#include "design/DesignScope.h"
#include "design/FocusRing.h"
#include "design/MenuBarIcon.h"
#include "design/NativePalette.h"
#include "design/Skin.h"
#include "engine/ShieldEngine.h"
#include "moment/MomentSession.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldCoordinator.h"
#include "pet/WexoraCompactPetTile.h"
#include "pet/WexoraFloatingPetController.h"
#include "platform/AppPaths.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/HardwareId.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "sendguard/NativeSendGuard.h"
#include "session/ShieldSession.h"
#include "shell/NotificationService.h"
#include "shell/UpdateService.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"
#include "windows/ProtectedChatsView.h"
#include "windows/ReportView.h"
#include "windows/SettingsView.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyHotkey.h"
#include "workspace/AgencyRootView.h"
#include "workspace/AgencyStore.h"

#include <QApplication>
#include <QCalendar>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

namespace wexora {

namespace {

// Runs `action` once, in the turn after `window` was first put on screen, so the work it starts does not compete
// with the window's first frame. Nothing runs when `window` or `context` goes first.
void afterFirstFrame(QWidget& window, QObject* context, std::function<void()> action)
{
    class Watcher final : public QObject {
    public:
        Watcher(QWidget& window, QObject* context, std::function<void()> action)
            : QObject(&window), m_context(context), m_action(std::move(action))
        {
            // A widget window paints and flushes its frame while it handles its exposure; the top-level widget
            // itself may get no paint event when its content covers it.
            window.installEventFilter(this);
            if (QWindow* handle = window.windowHandle())
                handle->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            const bool shown = event->type() == QEvent::Paint ||
                               (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed());
            if (shown && m_action) {
                // Queued: this turn puts the frame on screen first.
                if (m_context)
                    QTimer::singleShot(0, m_context, std::exchange(m_action, {}));
                deleteLater();
            }
            return false;
        }

    private:
        QPointer<QObject> m_context;
        std::function<void()> m_action;
    };
    new Watcher(window, context, std::move(action));
}

} // namespace

ProductController::ProductController(ProductLayers layers, QObject* parent)
    : QObject(parent), m_layers(std::move(layers))
{
    ensureDesignResources();
    // 1. Notification permission and taps.
    m_notifications = std::make_unique<NotificationService>(m_layers.notifications, m_layers.info, m_layers.log);
    // 2. The update switch; the updater starts with it.
    m_updates = std::make_unique<UpdateService>(m_layers.updater);
    connect(&m_layers.updater, &Updater::checkFinished, this, &ProductController::presentUpdateResult);
    // 3. No window or status item yet; the popover exists from the start.
    m_popover = std::make_unique<MenuBarPopover>();
    m_popover->followAppearance(&m_layers.appearance);
    // 4. The backend configuration, which may be absent.
    m_backendConfig = BackendConfig::fromAppInfo(m_layers.info, m_layers.log);
    // 5. The store over the standard preferences; Feishu chats are never shielded.
    m_store = std::make_unique<ShieldStore>(
        m_layers.standard, nullptr, QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
        ShieldStore::Environment{
            .keychain = m_layers.keychain, .paths = &m_layers.paths, .clock = &m_layers.clock, .log = m_layers.log});
    // 6. The account service over the store and the backend configuration.
    m_browser = std::make_unique<BrowserPartsLoader>(m_layers.browser, eventLog());
    m_account = makeAccountService(*m_store, m_layers.info, network(),
                                   std::make_shared<LazyWebAuthenticator>(*m_browser, m_layers.clock), hardware(),
                                   m_layers.standard, eventLog(), m_layers.clock);
    // 7. The Feishu web client over the persistent website data. Nothing of the browser engine is loaded yet:
    // the client builds the engine's transport, and that its page, when the web path first starts.
    auto webClient = std::make_unique<LazyWebClient>(
        *m_browser, m_layers.paths.applicationSupport() + QStringLiteral("/WebData"), eventLog(), m_layers.clock);
    // 8. The shield session; its web path is not started here nor at start, only by an account deletion or a
    // lifted required update after a start was asked for.
    m_sessionAccount = std::make_unique<AccountSessionAdapter>(*m_account);
    m_session = std::make_unique<ShieldSession>(
        *m_store, *m_notifications, std::move(webClient), m_sessionAccount.get(),
        ShieldSessionEnvironment{.clock = &m_layers.clock,
                                 .log = &eventLog(),
                                 .skinTexts =
                                     [](SkinID skin) {
                                         const SkinCopy copy = Skin::preset(skin, ColorScheme::light).copy;
                                         return SessionSkinTexts{.loginExpiredTitle = copy.loginExpiredTitle,
                                                                 .loginExpiredBody = copy.loginExpiredBody,
                                                                 .mascot = copy.mascot,
                                                                 .unit = copy.unit,
                                                                 .softening = copy.softening,
                                                                 .unsafeText = copy.unsafeText};
                                     },
                                 .loginItem = m_layers.loginItem,
                                 .loginItemAllowed = m_layers.loginItemAllowed});
    // 9. The native shield coordinator over the session, which gives it the account's required version. The send
    // guard and the counter-reply controller are built here, guard first; without one the coordinator skips the
    // steps that drive it.
    NativeShieldCoordinatorLayers native{
        .desktop = {.accessibility = m_layers.accessibility,
                    .workspace = m_layers.workspace,
                    .keys = m_layers.keyPoster,
                    .pasteboard = m_layers.pasteboard,
                    .windows = m_layers.windowList},
        .monitors = m_layers.eventMonitors.get(),
        .hotKeys = m_layers.hotKeys.get(),
        .appearance = &m_layers.appearance,
        .clock = &m_layers.clock,
        .log = &eventLog(),
        .compactPetTilePanel = makeCompactPetTilePanelFactory(&m_layers.appearance, m_layers.clock),
    };
    auto sendGuard = std::make_unique<NativeSendGuard>(NativeSendGuardSession::of(*m_session),
                                                       NativeSendGuardLayers{.accessibility = m_layers.accessibility,
                                                                             .workspace = m_layers.workspace,
                                                                             .windows = m_layers.windowList,
                                                                             .tap = m_layers.eventTap,
                                                                             .keys = m_layers.keyPoster,
                                                                             .pasteboard = m_layers.pasteboard,
                                                                             .inputMethods = m_layers.inputMethods,
                                                                             .appearance = &m_layers.appearance,
                                                                             .clock = &m_layers.clock,
                                                                             .log = &eventLog()});
    // The counter-reply controller comes after the guard, over the engine's current service and the last style.
    auto counter = std::make_unique<NativeCounterController>(
        m_session->engine().service(), m_store->settings().lastCounterStyle,
        NativeCounterControllerLayers{.accessibility = m_layers.accessibility.get(),
                                      .workspace = m_layers.workspace.get(),
                                      .pasteboard = m_layers.pasteboard.get(),
                                      .keys = m_layers.keyPoster.get(),
                                      .log = &eventLog()});
    m_native = std::make_unique<NativeShieldCoordinator>(*m_session, onX11Desktop(std::move(native)),
                                                         std::move(sendGuard), std::move(counter));
    // 10. The workspace controller over the store, the account and the coordinator, with its own store over the
    // standard preferences.
    m_agency =
        std::make_unique<AgencyController>(*m_store, *m_account, *m_native,
                                           AgencyControllerLayers{.desktop = {.accessibility = m_layers.accessibility,
                                                                              .workspace = m_layers.workspace,
                                                                              .keys = m_layers.keyPoster,
                                                                              .pasteboard = m_layers.pasteboard,
                                                                              .windows = m_layers.windowList},
                                                                  .clock = &m_layers.clock,
                                                                  .log = &eventLog()});
    // The whole application, Qt's own windows included, in the choice resolved against the desktop's scheme.
    m_applicationAppearance = std::make_unique<ApplicationAppearance>(&m_agency->agency(), &m_layers.appearance);
    // Where the keyboard focus is, in every window of the application.
    m_focusRing = std::make_unique<FocusRing>();
    // 12. Its window openers and the coordinator's Feishu quick-reply and counter-unavailable hooks.
    wireAgency();

    // The evening report speaks with the light preset of the user's skin, whatever the desktop's scheme.
    m_dailyReport = std::make_unique<DailyReport>(
        *m_store, m_layers.standard, m_layers.notifications, m_layers.info, [](SkinID skin, qint64 thorns) {
            const SkinCopy copy = Skin::preset(skin, ColorScheme::light).copy;
            return DailyReport::Text{copy.reportTitle, copy.reportHero(thorns)};
        });
}

ProductController::~ProductController() = default;

EventLogger& ProductController::eventLog()
{
    if (m_layers.log)
        return *m_layers.log;
    if (!m_ownLog)
        m_ownLog = std::make_unique<EventLogger>(m_layers.paths, QtSystemLog::shared(), m_layers.clock);
    return *m_ownLog;
}

QNetworkAccessManager* ProductController::network()
{
    if (m_layers.network)
        return m_layers.network;
    if (!m_ownNetwork)
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
    return m_ownNetwork.get();
}

const HardwareId& ProductController::hardware()
{
    if (m_layers.hardware)
        return *m_layers.hardware;
    if (!m_ownHardware)
        m_ownHardware = std::make_unique<MachineIdHardwareId>();
    return *m_ownHardware;
}

void ProductController::start()
{
    if (m_started)
        return;
    m_started = true;

    // 1. Notifications; a tap opens the main window (the chat it names is not navigated to).
    m_notifications->refreshAuthorization();
    m_notifications->onOpen = [self = QPointer(this)](std::optional<QString>) {
        if (self)
            self->showMainWindow();
    };
    // 2. The native shield, whose cards open the main and the protected-chats windows; it decides what runs now
    // and then every second.
    m_native->onOpenApp = [self = QPointer(this)] {
        if (self)
            self->showMainWindow();
    };
    m_native->onManageChats = [self = QPointer(this)] {
        if (self)
            self->showChatsWindow();
    };
    m_native->start();
    // 3. The floating pet, asking this root for the chat in front; its four persistent actions act on the root.
    m_floatingPet = std::make_unique<WexoraFloatingPetController>(m_layers.standard, m_layers.clock,
                                                                  m_layers.eventMonitors.get(), &m_layers.appearance);
    m_floatingPet->contextProvider = this;
    QPointer self(this);
    WexoraPetActions& persistent = m_floatingPet->model().persistentActions;
    persistent.openApp = [self] {
        if (self)
            self->showMainWindow();
    };
    persistent.manageChats = [self] {
        if (self)
            self->showChatsWindow();
    };
    persistent.closePet = [self] {
        if (self)
            self->closeFloatingPet();
    };
    persistent.setFloatingPetEnabled = [self](bool enabled) {
        if (self)
            self->setFloatingPetEnabled(enabled);
    };
    m_floatingPet->model().applyPersistentActions();
    // While the shield is blocked no chat reaches the pet, so it is told why the shield does not run.
    WexoraPetPanelModel& petModel = m_floatingPet->model();
    petModel.setBlockedReason(m_native->blockedReason());
    connect(m_native.get(), &NativeShieldCoordinator::blockedReasonChanged, &petModel,
            [this, &petModel] { petModel.setBlockedReason(m_native->blockedReason()); });
    // 4. The form of the pet the settings ask for now.
    refreshPetDisplay();
    // 5. The seasonal costume offer (none is made; the answer is not used).
    m_store->refreshCostumeSuggestion(m_layers.clock.now(), QCalendar());
    // 6. The backend's minimum version, once; 7. again every six hours.
    m_account->refreshMeta();
    m_metaTimer = std::make_unique<QTimer>();
    m_metaTimer->setInterval(kMetaIntervalMs);
    connect(m_metaTimer.get(), &QTimer::timeout, this, &ProductController::metaTick);
    m_metaTimer->start();
    // 8. The status item and its popover.
    installStatusItem();
    // 9. The global hot key ⌘⇧H (Ctrl+Shift+H here): the moment page with its editor focused.
    m_hotkey = std::make_unique<AgencyHotkey>(m_layers.hotKeys.get(), &eventLog());
    m_hotkey->registerHotKey([self = QPointer(this)] {
        if (self)
            self->m_agency->showMomentPage();
    });
    // 10. The main window opens on every launch. The stored statistics are decoded once it is on screen: nothing
    // at start uses them, and on two cores years of days would otherwise be decoded beside the start.
    showMainWindow();
    if (m_mainWindow)
        afterFirstFrame(*m_mainWindow, this, [this] { m_store->stats().decodeInBackground(); });
    // 11. The evening report, checked every minute.
    m_reportTimer = std::make_unique<QTimer>();
    m_reportTimer->setInterval(kReportIntervalMs);
    connect(m_reportTimer.get(), &QTimer::timeout, this, &ProductController::reportTick);
    m_reportTimer->start();
    // 12. The tray mark follows the paused state of the settings, once per change of that state.
    m_lastPaused = settingsPaused();
    connect(m_store.get(), &ShieldStore::settingsChanged, this, [this] {
        const bool paused = settingsPaused();
        if (m_lastPaused == paused)
            return;
        m_lastPaused = paused;
        updateStatusIcon(paused);
    });
    updateStatusIcon(*m_lastPaused);
    // 13. The pet display follows the settings, once per change of the display state, a turn later.
    connect(
        m_store.get(), &ShieldStore::settingsChanged, this,
        [this] {
            const WexoraPetDisplayState state = petDisplayState();
            if (m_lastPetDisplayState == state)
                return;
            m_lastPetDisplayState = state;
            applyPetDisplayState(state);
        },
        Qt::QueuedConnection);
    // Last: the login item follows the stored choice, which nothing applied before (a failure shows the banner).
    m_session->reconcileLoginItem();
}

WexoraPetDisplayState ProductController::petDisplayState() const
{
    const ShieldSettings& settings = m_store->settings();
    return {.floatingPetVisible = settings.wexoraFloatingPetEnabled && settings.onboardingDone,
            .compactPetVisible = settings.onboardingDone && !settings.wexoraFloatingPetEnabled};
}

void ProductController::applyPetDisplayState(const WexoraPetDisplayState& state)
{
    if (m_floatingPet)
        m_floatingPet->setVisible(state.floatingPetVisible);
    if (!m_native || m_native->compactPetVisible == state.compactPetVisible)
        return;
    m_native->compactPetVisible = state.compactPetVisible;
    for (const NativeIMApp app : {NativeIMApp::wecom, NativeIMApp::dingtalk}) {
        NativeShieldController& controller = m_native->controller(app);
        if (controller.compactPetVisible() == state.compactPetVisible)
            continue;
        controller.setCompactPetVisible(state.compactPetVisible);
        if (!state.compactPetVisible) {
            controller.hideCompactPet();
            continue;
        }
        if (const auto frame = controller.compactPetFrame())
            controller.setCompactPetFrame(*frame);
        controller.refreshStacking();
    }
}

void ProductController::refreshPetDisplay()
{
    m_lastPetDisplayState = petDisplayState();
    applyPetDisplayState(*m_lastPetDisplayState);
}

std::optional<WexoraFloatingPetContext> ProductController::floatingPetContext() const
{
    // The chat client in front, else the client of the frontmost application's process.
    return m_native ? m_native->floatingPetContext() : std::nullopt;
}

bool ProductController::floatingPetContextIsStill() const
{
    return m_native && m_native->floatingPetContextIsStill();
}

void ProductController::watchFloatingPetContext(std::function<void()> changed)
{
    if (m_native)
        m_native->watchFloatingPetContext(std::move(changed));
}

void ProductController::closeFloatingPet()
{
    setFloatingPetEnabled(false);
}

void ProductController::setFloatingPetEnabled(bool enabled)
{
    m_store->updateSettings([enabled](ShieldSettings& settings) { settings.wexoraFloatingPetEnabled = enabled; });
}

void ProductController::setMainMenu(QMenuBar* menu)
{
    m_mainMenu = menu;
    if (m_mainWindow && menu)
        m_mainWindow->setMenuBar(menu);
}

bool ProductController::settingsPaused() const
{
    const auto& until = m_store->settings().pausedUntil;
    return until.has_value() && *until > m_layers.clock.now();
}

void ProductController::present(QWidget& window)
{
    // Activating the application brings back what "隐藏" took away, as the desktop's own hide would.
    for (const QPointer<QWidget>& hidden : std::exchange(m_hiddenWindows, {})) {
        if (hidden && hidden != &window)
            hidden->show();
    }
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

void ProductController::hideApplication()
{
    m_popover->hide();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || AppDelegate::isOutsideTheWindowManager(window))
            continue;
        // Windows and dialogs; tool windows are the shield's and the quick reply's panels, menus close anyway.
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        m_hiddenWindows.append(window);
        window->hide();
    }
}

void ProductController::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<MainWindow>();
        m_mainWindow->setPage(m_page);
        if (m_agency) {
            // The scope gives the workspace the desktop's scheme, which a "system" choice follows.
            auto* scope = new DesignScope();
            scope->followAppearance(&m_layers.appearance);
            scope->setContent(new AgencyRootView(*m_agency));
            m_mainWindow->setCentralWidget(scope);
        }
        if (m_mainMenu)
            m_mainWindow->setMenuBar(m_mainMenu);
        applyMainWindowChrome(*m_mainWindow, m_layers.standard, QStringLiteral("ShieldMain"),
                              visibleFrameFor(m_mainWindow.get()), frameExtentsFor(m_mainWindow.get()));
    }
    present(*m_mainWindow);
}

AgencyWindow& ProductController::secondaryWindow(std::unique_ptr<AgencyWindow>& field, const QString& title, QSize size,
                                                 QSize minSize, const QString& autosaveName,
                                                 const std::function<QWidget*(AgencyWindow&)>& makeContent)
{
    if (!field) {
        field = std::make_unique<AgencyWindow>(title);
        field->followAppearance(&m_layers.appearance);
        field->setContent(makeContent(*field));
        applyAgencyAppearance(currentAppearance(), field.get());
        // The main menu's keys act here too: the menu bar lives on the main window only.
        if (m_mainMenu) {
            for (QAction* action : m_mainMenu->findChildren<QAction*>()) {
                if (!action->shortcut().isEmpty())
                    field->addAction(action);
            }
        }
        placeAgencyWindow(*field, m_layers.standard,
                          AgencyWindowFrame{.size = size, .minSize = minSize, .autosaveName = autosaveName},
                          visibleFrameFor(field.get()), frameExtentsFor(field.get()));
    }
    present(*field);
    return *field;
}

void ProductController::showSettingsWindow()
{
    secondaryWindow(m_settingsWindow, QStringLiteral("Wexora · 设置"), {860, 820}, {680, 500},
                    QStringLiteral("ShieldSettings"), [this](AgencyWindow&) -> QWidget* {
                        QPointer self(this);
                        return new SettingsView(
                            *m_session, *m_store, *m_notifications, m_updates.get(), m_native.get(),
                            [self] {
                                if (self)
                                    self->showChatsWindow();
                            },
                            &m_agency->agency(),
                            SettingsView::Extras{.accessibility = m_layers.accessibility,
                                                 .closeFloatingPet =
                                                     [self] {
                                                         if (self)
                                                             self->closeFloatingPet();
                                                     },
                                                 .setFloatingPetEnabled =
                                                     [self](bool enabled) {
                                                         if (self)
                                                             self->setFloatingPetEnabled(enabled);
                                                     }});
                    });
}

void ProductController::showReportWindow()
{
    secondaryWindow(m_reportWindow, QStringLiteral("Wexora · 今日报告"), {620, 860}, {560, 520},
                    QStringLiteral("ShieldReport"), [this](AgencyWindow&) -> QWidget* {
                        return new AgencyWindowChrome(&m_agency->agency(), new ReportView(m_store->stats(), *m_store));
                    });
}

void ProductController::showChatsWindow()
{
    secondaryWindow(m_chatsWindow, QStringLiteral("Wexora · 防护会话"), {920, 680}, {760, 520},
                    QStringLiteral("ShieldChats"), [this](AgencyWindow& window) -> QWidget* {
                        return new AgencyWindowChrome(
                            &m_agency->agency(),
                            new ProtectedChatsView(*m_session, *m_store, [window = QPointer<QWidget>(&window)] {
                                if (window)
                                    window->close();
                            }));
                    });
}

void ProductController::setPage(AgencyPage page)
{
    m_page = page;
    if (m_mainWindow)
        m_mainWindow->setPage(page);
    if (m_agency)
        m_agency->setPage(page);
}

void ProductController::wireAgency()
{
    QPointer self(this);
    m_agency->openMomentWindow = [self] {
        if (self)
            self->showMainWindow();
    };
    m_agency->openSettings = [self] {
        if (self)
            self->showSettingsWindow();
    };
    m_agency->openReport = [self] {
        if (self)
            self->showReportWindow();
    };
    m_agency->openChats = [self] {
        if (self)
            self->showChatsWindow();
    };
    connect(m_agency.get(), &AgencyController::pageChanged, this, &ProductController::setPage);
    m_native->onFeishuQuickReply = [self](const RunningApplication& feishu) {
        if (self)
            self->m_agency->replyToFeishuSelection(feishu);
    };
    m_native->onFeishuCounterUnavailable = [self] {
        if (!self)
            return;
        self->m_agency->showToast(QStringLiteral("没读到当前飞书会话。试着重新点一下输入框，或把消息粘贴到「此刻」。"));
        self->m_agency->showMomentPage();
    };
    // The popover and the secondary windows follow the workspace store's appearance choice.
    connect(&m_agency->agency(), &AgencyAppearanceSource::appearanceChanged, this, [this](AgencyAppearance value) {
        applyAgencyAppearance(value, m_popover.get());
        for (AgencyWindow* window : {m_settingsWindow.get(), m_reportWindow.get(), m_chatsWindow.get()}) {
            if (window)
                applyAgencyAppearance(value, window);
        }
    });
}

void ProductController::installStatusItem()
{
    StatusItem::IconSource icon = m_layers.statusIcon;
    if (!icon) {
        icon = [&appearance = m_layers.appearance](bool dimmed) {
            return MenuBarIcon::trayIcon(dimmed, appearance.colorScheme());
        };
    }
    m_statusItem = std::make_unique<StatusItem>(std::move(icon));
    m_statusItem->onActivate = [this] { togglePopover(); };
    m_statusItem->install(settingsPaused());
    buildTrayMenu();
    m_statusItem->setContextMenu(m_trayMenu.get());
    // The mark is recoloured when the desktop's scheme changes.
    connect(&m_layers.appearance, &Appearance::colorSchemeChanged, this,
            [this] { m_statusItem->setPaused(m_statusItem->isPaused()); });
    applyAgencyAppearance(currentAppearance(), m_popover.get());
}

void ProductController::buildTrayMenu()
{
    m_trayMenu = std::make_unique<QMenu>();
    QPointer self(this);
    const auto add = [&](const QString& title, void (ProductController::*open)()) {
        QAction* action = m_trayMenu->addAction(title);
        connect(action, &QAction::triggered, this, [self, open] {
            if (self)
                (self->*open)();
        });
        return action;
    };
    add(QStringLiteral("打开Wexora"), &ProductController::showMainWindow);
    m_trayMenu->addSeparator();
    add(QStringLiteral("设置…"), &ProductController::showSettingsWindow);
    add(QStringLiteral("今日报告"), &ProductController::showReportWindow);
    add(QStringLiteral("防护会话"), &ProductController::showChatsWindow);
    // After "关闭桌宠" nothing else brings the floating pet back while no chat client shows a tile.
    m_showPetAction = m_trayMenu->addAction(QStringLiteral("显示浮动桌宠"));
    connect(m_showPetAction, &QAction::triggered, this, [self] {
        if (self)
            self->setFloatingPetEnabled(true);
    });
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction(QStringLiteral("退出")), &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &ProductController::refreshTrayMenu);
    connect(m_store.get(), &ShieldStore::settingsChanged, this, &ProductController::refreshTrayMenu);
    refreshTrayMenu();
}

void ProductController::refreshTrayMenu()
{
    if (m_showPetAction)
        m_showPetAction->setVisible(!m_store->settings().wexoraFloatingPetEnabled);
}

void ProductController::updateStatusIcon(bool paused)
{
    if (m_statusItem)
        m_statusItem->setPaused(paused);
}

MenuBarActions ProductController::menuBarActions()
{
    QPointer self(this);
    return MenuBarActions{
        .close =
            [self] {
                if (self)
                    self->m_popover->hide();
            },
        .setPage =
            [self](AgencyPage page) {
                if (self)
                    self->setPage(page);
            },
        .openMomentWindow =
            [self] {
                if (self)
                    self->showMainWindow();
            },
        .focusEditor =
            [self] {
                if (self)
                    self->m_agency->moment().raiseFocusToken();
            },
        .pasteFromClipboard =
            [self] {
                if (self)
                    self->m_agency->moment().pasteFromClipboard();
            },
        .replyToSelectedMessage =
            [self](SourceApp app) {
                if (self)
                    self->m_agency->replyToSelectedMessage(app);
            },
    };
}

void ProductController::togglePopover()
{
    if (!m_statusItem || !m_statusItem->isInstalled())
        return;
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    // The tray belongs to the panel's process, so the chat client the user was in is still the one in front.
    m_menuSourceApp = SourceApp{};
    if (m_layers.workspace) {
        if (const auto front = m_layers.workspace->frontmostApplication())
            m_menuSourceApp = front->pid;
    }
    // A new column each time, so it sees the new source application and starts without hover.
    m_popover->setContent(MenuBarPopoverView::makeRoot(currentAppearance(), menuBarActions(), m_menuSourceApp));
    // By the icon: its own place for an embedded icon, the point a StatusNotifierItem host activated it at,
    // else the pointer.
    QRect icon = m_statusItem->geometry();
    if (const auto point = m_statusItem->activationPoint(); point && (icon.isEmpty() || !icon.isValid()))
        icon = QRect(*point, QSize(1, 1));
    const QPoint cursor = QCursor::pos();
    QRect visible = visibleFrameFor(nullptr);
    if (QScreen* screen = QGuiApplication::screenAt(icon.isValid() && !icon.isEmpty() ? icon.center() : cursor))
        visible = screen->availableGeometry();
    m_popover->move(popoverPosition(icon, cursor, MenuBarPopover::kSize, visible));
    m_popover->show();
    applyAgencyAppearance(currentAppearance(), m_popover.get());
    // Once more after the popover's window exists.
    QMetaObject::invokeMethod(
        this,
        [popover = QPointer<QWidget>(m_popover.get()), self = QPointer(this)] {
            reapplyAgencyAppearance(popover,
                                    [self] { return self ? self->currentAppearance() : AgencyAppearance::system; });
        },
        Qt::QueuedConnection);
    m_popover->activateWindow();
}

AgencyAppearance ProductController::currentAppearance() const
{
    return m_agency ? m_agency->agency().appearance() : AgencyAppearance::system;
}

void ProductController::reportTick()
{
    postDailyReport(m_layers.clock.now());
}

void ProductController::metaTick()
{
    m_account->refreshMeta();
}

void ProductController::postDailyReport(const QDateTime& now)
{
    m_dailyReport->post(now);
}

void ProductController::presentUpdateResult(const UpdateCheckResult& result)
{
    // An automatic check speaks only when there is something new.
    if (!result.userInitiated && result.kind != UpdateCheckResult::Kind::newerVersion)
        return;
    QString text;
    switch (result.kind) {
    case UpdateCheckResult::Kind::upToDate:
        text = QStringLiteral("Wexora 已是最新版本。");
        break;
    case UpdateCheckResult::Kind::newerVersion:
        text = QStringLiteral("Wexora 有新版本 %1 可用。请通过安装 Wexora 的软件包管理器更新。").arg(result.version);
        break;
    case UpdateCheckResult::Kind::noFeed:
        text = QStringLiteral("Wexora 的更新随安装它的软件包一起提供，请通过系统的软件包管理器更新。");
        break;
    case UpdateCheckResult::Kind::failed:
        text = QStringLiteral("暂时无法检查更新，请稍后再试。");
        break;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("检查更新"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("updateResult"));
    box->open();
}

} // namespace wexora
