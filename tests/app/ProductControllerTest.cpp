#include "app/ProductController.h"

#include "SimulatedRootTest.h"

#include "account/AccountService.h"

#include "app/AgencyWindow.h"
#include "app/LazyBrowser.h"
#include "app/MainWindow.h"
#include "app/MenuBarPopover.h"
#include "app/StatusItem.h"
#include "app/WindowFrames.h"
#include "design/AgencyPalette.h"
#include "design/AgencyWindowChrome.h"
#include "design/StyledButton.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/AppInfo.h"
#include "platform/HardwareId.h"
#include "platform/LoginItemService.h"
#include "session/SessionFakes.h"
#include "session/ShieldSession.h"
#include "shell/NotificationService.h"
#include "shell/UpdateService.h"
#include "stores/ShieldStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "windows/ProtectedChatsView.h"
#include "windows/ReportView.h"
#include "windows/SettingsView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

// The whole root over simulated layers, with an updater that does not check by itself, a fixed machine
// identity and a tray mark that counts its redraws.
class ProductControllerTest : public SimulatedRootTest {
protected:
    ProductLayers layers()
    {
        ProductLayers layers = SimulatedRootTest::layers();
        layers.statusIcon = [this](bool dimmed) {
            m_iconRequests.append(dimmed);
            QPixmap mark(18, 18);
            mark.fill(dimmed ? Qt::gray : Qt::black);
            return QIcon(mark);
        };
        return layers;
    }

    QList<bool> m_iconRequests;
};

TEST_F(ProductControllerTest, ConstructionBuildsServicesAndRunsNothing)
{
    ProductController product(layers());
    EXPECT_FALSE(product.isStarted());
    EXPECT_EQ(m_simulated.updater.starts(), 1);
    EXPECT_FALSE(product.updates().automaticUpdates()) << "the updater's own setting, not a default";
    EXPECT_FALSE(product.backendConfig().has_value()) << "no backend configured";
    EXPECT_EQ(product.store().shieldSources(), (QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk}));
    EXPECT_EQ(product.mainWindow(), nullptr);
    EXPECT_EQ(product.statusItem(), nullptr);
    EXPECT_EQ(product.reportTimer(), nullptr);
    EXPECT_EQ(m_simulated.centre.queries(), 0);
    EXPECT_FALSE(product.popover().isVisible());

    // The account service is built over the same store, unconfigured here, nobody signed in.
    EXPECT_FALSE(product.account().isConfigured());
    EXPECT_EQ(product.account().sessionState(), AccountService::SessionState::signedOut);
    EXPECT_FALSE(product.account().userId().has_value());
    EXPECT_FALSE(product.account().deviceId().isEmpty());
    EXPECT_FALSE(product.account().requiredVersion().has_value());

    // The shield session over the same store and the account, its web path idle: no page, no timers.
    EXPECT_EQ(&product.session().store(), &product.store());
    auto* webClient = dynamic_cast<LazyWebClient*>(&product.session().webClient());
    ASSERT_NE(webClient, nullptr);
    EXPECT_EQ(webClient->built(), nullptr);
    EXPECT_NE(product.session().account(), nullptr);
    EXPECT_FALSE(product.session().isRunning());
    EXPECT_FALSE(product.session().startRequested());
}

TEST_F(ProductControllerTest, BuildingAndStartingOpenNoBrowserProfile)
{
    ProductController product(layers());
    product.start();
    ASSERT_TRUE(waitUntil([&] { return product.notifications().authorized().has_value(); }));

    // The persistent store's folder is recorded, but nothing of the browser engine was even asked for.
    EXPECT_FALSE(product.browser().wasAsked());
    EXPECT_EQ(m_simulated.browserRequests, 0);
    EXPECT_FALSE(product.session().webClient().hasPage());
    const QString root = m_simulated.paths.applicationSupport() + QStringLiteral("/WebData");
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("current")});
    QFile current(root + QStringLiteral("/current"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(current.readAll()).startsWith(QStringLiteral("profile-")));
}

TEST_F(ProductControllerTest, StartAsksTheBackendForItsMinimumVersionOnce)
{
    // A backend on loopback that demands a newer version: the start's one meta fetch applies it.
    LoopbackHttpServer server;
    server.respond("GET", "/v1/meta", ScriptedResponse::json(200, R"({"min_app_version":"9.0.0"})"));
    StaticAppInfo info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                        {AppInfo::kShortVersion, QStringLiteral("0.1.0")},
                        {AppInfo::kApiBaseUrl, server.baseUrl().toString()}}};
    ProductLayers withBackend = layers();
    ProductController product(ProductLayers{.standard = withBackend.standard,
                                            .info = info,
                                            .paths = withBackend.paths,
                                            .clock = withBackend.clock,
                                            .notifications = withBackend.notifications,
                                            .updater = withBackend.updater,
                                            .appearance = withBackend.appearance,
                                            .hardware = &m_hardware,
                                            .statusIcon = withBackend.statusIcon});
    ASSERT_TRUE(product.account().isConfigured());
    EXPECT_EQ(server.requestsTo("GET", "/v1/meta").size(), 0) << "nothing is asked before the start";
    product.start();
    ASSERT_TRUE(waitUntil([&] { return product.account().requiredVersion().has_value(); }));
    EXPECT_EQ(product.account().requiredVersion(), QStringLiteral("9.0.0"));
    EXPECT_EQ(server.requestsTo("GET", "/v1/meta").size(), 1);

    // Then every six hours, through the timer's step: the backend lowers its minimum meanwhile.
    ASSERT_NE(product.metaTimer(), nullptr);
    EXPECT_TRUE(product.metaTimer()->isActive());
    EXPECT_FALSE(product.metaTimer()->isSingleShot());
    EXPECT_EQ(product.metaTimer()->interval(), 21'600 * 1000);
    server.respond("GET", "/v1/meta", ScriptedResponse::json(200, R"({"min_app_version":"0.0.1"})"));
    product.metaTick();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", "/v1/meta").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !product.account().requiredVersion().has_value(); }));
}

// Counts every request the process's network access is asked to make.
class RootCountingNetwork final : public QNetworkAccessManager {
public:
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* body) override
    {
        ++requests;
        return QNetworkAccessManager::createRequest(op, request, body);
    }
};

TEST_F(ProductControllerTest, WithoutABackendTheMetaRefreshSendsNothing)
{
    RootCountingNetwork network;
    ProductLayers counted = layers();
    counted.network = &network;
    ProductController product(std::move(counted));
    product.start();
    ASSERT_NE(product.metaTimer(), nullptr);
    EXPECT_TRUE(product.metaTimer()->isActive()) << "the timer runs; its ticks find nothing to ask";
    product.metaTick();
    product.metaTick();
    EXPECT_FALSE(waitUntil([&] { return network.requests > 0; }, 300ms));
    EXPECT_FALSE(product.account().requiredVersion().has_value());
}

TEST_F(ProductControllerTest, StartAppliesTheStoredLaunchAtLoginChoice)
{
    {
        // The default choice is on: a first start of an installed binary writes the entry, before the user
        // ever opens the settings.
        auto item = std::make_shared<RecordingLoginItem>();
        ProductLayers withItem = layers();
        withItem.loginItem = item;
        withItem.loginItemAllowed = true;
        ProductController product(std::move(withItem));
        EXPECT_TRUE(item->calls.isEmpty()) << "building changes nothing";
        product.start();
        EXPECT_EQ(item->calls, QStringList{QStringLiteral("register")});
        EXPECT_FALSE(product.session().banner().has_value());
    }
    {
        // Turned off (on another machine, or by an earlier build): the leftover entry goes; a refusal is shown.
        auto item = std::make_shared<RecordingLoginItem>();
        item->registered = true;
        item->failure = QStringLiteral("权限不足");
        ProductLayers withItem = layers();
        withItem.loginItem = item;
        withItem.loginItemAllowed = true;
        ProductController product(std::move(withItem));
        product.store().updateSettings([](ShieldSettings& settings) { settings.launchAtLogin = false; });
        product.start();
        EXPECT_EQ(item->calls, QStringList{QStringLiteral("unregister")});
        EXPECT_EQ(product.session().banner(), QStringLiteral("开机启动设置失败：权限不足"));
        EXPECT_FALSE(product.store().settings().launchAtLogin);
    }
}

TEST_F(ProductControllerTest, TheNativeShieldIsBuiltOverTheDesktopLayersAndStartedWithTheRoot)
{
    ProductController product(layers());
    NativeShieldCoordinator& native = product.native();
    EXPECT_EQ(&native.session(), &product.session());
    EXPECT_EQ(native.timer(), nullptr);
    EXPECT_EQ(m_simulated.eventMonitors->monitorCount(), 0);
    EXPECT_FALSE(m_simulated.hotKeys->isRegistered(NativeShieldCoordinator::kCounterKey));

    product.store().updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
    m_simulated.workspace->addApplication(RunningApplication{4101, bundleIdentifier(NativeIMApp::wecom)});
    product.start();
    ASSERT_NE(native.timer(), nullptr);
    EXPECT_TRUE(native.timer()->isActive());
    EXPECT_EQ(m_simulated.eventMonitors->monitorCount(), 1) << "the window-drag watch";
    EXPECT_TRUE(m_simulated.hotKeys->isRegistered(NativeShieldCoordinator::kCounterKey));
    EXPECT_TRUE(native.controller(NativeIMApp::wecom).isStarted()) << "the start refreshes once";
    EXPECT_EQ(native.blockedReason(), std::nullopt);

    // The overlay's buttons open the root's windows.
    native.onManageChats();
    ASSERT_NE(product.chatsWindow(), nullptr);
    EXPECT_TRUE(product.chatsWindow()->isVisible());
    product.mainWindow()->hide();
    native.onOpenApp();
    EXPECT_TRUE(product.mainWindow()->isVisible());

    // Losing trust stops the client's controller at the next refresh.
    m_simulated.accessibility->setTrusted(false);
    native.refresh();
    EXPECT_FALSE(native.controller(NativeIMApp::wecom).isStarted());
    EXPECT_EQ(native.blockedReason(), QStringLiteral("需要辅助功能权限"));
}

TEST_F(ProductControllerTest, TheNativeShieldWaitsForARequiredUpdate)
{
    // The backend demands a newer version; the account's answer reaches the shield through the session.
    LoopbackHttpServer server;
    server.respond("GET", "/v1/meta", ScriptedResponse::json(200, R"({"min_app_version":"9.0.0"})"));
    StaticAppInfo info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                        {AppInfo::kShortVersion, QStringLiteral("0.1.0")},
                        {AppInfo::kApiBaseUrl, server.baseUrl().toString()}}};
    ProductLayers withBackend = layers();
    ProductController product(ProductLayers{.standard = withBackend.standard,
                                            .info = info,
                                            .paths = withBackend.paths,
                                            .clock = withBackend.clock,
                                            .notifications = withBackend.notifications,
                                            .updater = withBackend.updater,
                                            .appearance = withBackend.appearance,
                                            .hardware = &m_hardware,
                                            .statusIcon = withBackend.statusIcon,
                                            .accessibility = withBackend.accessibility,
                                            .workspace = withBackend.workspace,
                                            .windowList = withBackend.windowList,
                                            .hotKeys = withBackend.hotKeys,
                                            .eventMonitors = withBackend.eventMonitors});
    product.store().updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
    m_simulated.workspace->addApplication(RunningApplication{4101, bundleIdentifier(NativeIMApp::wecom)});
    product.start();
    EXPECT_TRUE(product.native().controller(NativeIMApp::wecom).isStarted());
    ASSERT_TRUE(waitUntil([&] { return product.account().requiredVersion().has_value(); }));
    product.native().refresh();
    EXPECT_EQ(product.native().blockedReason(), QStringLiteral("需要升级"));
    EXPECT_FALSE(product.native().controller(NativeIMApp::wecom).isStarted());
}

TEST_F(ProductControllerTest, StartShowsTrayItemAndMainWindowAndRunsTheReportTimer)
{
    ProductController product(layers());
    product.start();
    EXPECT_TRUE(product.isStarted());

    ASSERT_NE(product.statusItem(), nullptr);
    QSystemTrayIcon* tray = product.statusItem()->trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Wexora"));
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_FALSE(product.statusItem()->isPaused());

    ASSERT_NE(product.mainWindow(), nullptr);
    EXPECT_TRUE(product.mainWindow()->isVisible());
    EXPECT_EQ(product.mainWindow()->windowTitle(), QStringLiteral("Wexora"));
    EXPECT_EQ(product.mainWindow()->minimumSize(), QSize(720, 560));
    EXPECT_TRUE(savedFrame(m_simulated.preferences, QStringLiteral("ShieldMain")).has_value());

    ASSERT_NE(product.reportTimer(), nullptr);
    EXPECT_TRUE(product.reportTimer()->isActive());
    EXPECT_EQ(product.reportTimer()->interval(), 60 * 1000);

    ASSERT_TRUE(waitUntil([&] { return product.notifications().authorized().has_value(); }));
    EXPECT_EQ(m_simulated.centre.queries(), 1);
    EXPECT_FALSE(product.session().isRunning()) << "an ordinary launch leaves the web path idle";
    EXPECT_EQ(m_simulated.browserRequests, 0) << "and the browser engine unloaded";

    // What a person sees: the main window's first frame.
    const QImage frame = product.mainWindow()->grab().toImage();
    EXPECT_FALSE(frame.isNull());
    frame.save(QStringLiteral("product-main-window.png"));
}

TEST_F(ProductControllerTest, ATapOnAnyNotificationOpensTheMainWindowOnly)
{
    ProductController product(layers());
    product.start();
    product.mainWindow()->close();
    m_simulated.centre.open({{QStringLiteral("chat"), QStringLiteral("项目群")}});
    ASSERT_TRUE(waitUntil([&] { return product.mainWindow()->isVisible(); }));
    EXPECT_EQ(product.page(), AgencyPage::moment);
    EXPECT_EQ(product.chatsWindow(), nullptr);
}

TEST_F(ProductControllerTest, SecondaryWindowsHaveTheirTitlesSizesAndComeBackAsTheSameObject)
{
    ProductController product(layers());
    struct Case {
        void (ProductController::*open)();
        AgencyWindow* (ProductController::*field)() const;
        QString title;
        QSize minimum;
        QString autosave;
    };
    const Case cases[] = {
        {&ProductController::showSettingsWindow,
         &ProductController::settingsWindow,
         QStringLiteral("Wexora · 设置"),
         {680, 500},
         QStringLiteral("ShieldSettings")},
        {&ProductController::showReportWindow,
         &ProductController::reportWindow,
         QStringLiteral("Wexora · 今日报告"),
         {560, 520},
         QStringLiteral("ShieldReport")},
        {&ProductController::showChatsWindow,
         &ProductController::chatsWindow,
         QStringLiteral("Wexora · 防护会话"),
         {760, 520},
         QStringLiteral("ShieldChats")},
    };
    for (const Case& c : cases) {
        (product.*c.open)();
        AgencyWindow* window = (product.*c.field)();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(window->minimumSize(), c.minimum);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(savedFrame(m_simulated.preferences, c.autosave).has_value());
        window->move(window->pos() + QPoint(7, 0));
        const QRect moved = window->geometry();
        window->close();
        (product.*c.open)();
        EXPECT_EQ((product.*c.field)(), window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), moved);
    }
}

TEST_F(ProductControllerTest, EachSecondaryWindowOpensWithItsContentOverTheRootsServices)
{
    ProductController product(layers());
    product.start();

    product.showSettingsWindow();
    auto* settings = qobject_cast<SettingsView*>(product.settingsWindow()->content());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(&settings->session(), &product.session());
    EXPECT_EQ(&settings->store(), &product.store());
    EXPECT_EQ(&settings->notifications(), &product.notifications());
    EXPECT_EQ(settings->updates(), &product.updates());
    EXPECT_EQ(settings->native(), &product.native());
    EXPECT_EQ(settings->agency(), &product.agency().agency()) << "the one workspace store writes the appearance";
    // The pet switch goes through the root's action, which saves the setting.
    ASSERT_TRUE(settings->extras().setFloatingPetEnabled);
    settings->extras().setFloatingPetEnabled(false);
    EXPECT_FALSE(product.store().settings().wexoraFloatingPetEnabled);

    // From the settings, the protected-chats window; its own close button closes it, and it comes back.
    EXPECT_EQ(product.chatsWindow(), nullptr);
    settings->openChats();
    ASSERT_NE(product.chatsWindow(), nullptr);
    EXPECT_TRUE(product.chatsWindow()->isVisible());
    // The report and chats views sit in the window chrome that follows the appearance choice.
    auto* chatsChrome = qobject_cast<AgencyWindowChrome*>(product.chatsWindow()->content());
    ASSERT_NE(chatsChrome, nullptr);
    auto* chats = qobject_cast<ProtectedChatsView*>(chatsChrome->content());
    ASSERT_NE(chats, nullptr);
    ASSERT_NE(chats->doneButton(), nullptr);
    chats->doneButton()->click();
    EXPECT_FALSE(product.chatsWindow()->isVisible());
    product.showChatsWindow();
    EXPECT_EQ(product.chatsWindow()->content(), chatsChrome);
    EXPECT_TRUE(product.chatsWindow()->isVisible());

    product.showReportWindow();
    auto* reportChrome = qobject_cast<AgencyWindowChrome*>(product.reportWindow()->content());
    ASSERT_NE(reportChrome, nullptr);
    EXPECT_NE(qobject_cast<ReportView*>(reportChrome->content()), nullptr);

    // What a person sees: each window as the root opens it, once its layout has settled.
    settleEvents(100);
    product.settingsWindow()->grab().save(QStringLiteral("product-settings-window.png"));
    product.chatsWindow()->grab().save(QStringLiteral("product-chats-window.png"));
    product.reportWindow()->grab().save(QStringLiteral("product-report-window.png"));
}

TEST_F(ProductControllerTest, TheTrayMarkDimsWhileTheShieldIsPausedOncePerChange)
{
    ProductController product(layers());
    product.start();
    m_iconRequests.clear();
    product.store().updateSettings(
        [this](ShieldSettings& s) { s.pausedUntil = m_simulated.clock.now().addSecs(3600); });
    EXPECT_TRUE(product.statusItem()->isPaused());
    EXPECT_EQ(m_iconRequests, QList<bool>{true});
    // A change that leaves the paused state alone redraws nothing.
    product.store().updateSettings([](ShieldSettings& s) { s.skin = SkinID::glass; });
    EXPECT_EQ(m_iconRequests, QList<bool>{true});
    // The pause ending by itself does not redraw: only a change of the settings does.
    m_simulated.clock.advance(2 * 3600 * 1000);
    EXPECT_TRUE(product.statusItem()->isPaused());
    product.store().updateSettings([](ShieldSettings& s) { s.skin = SkinID::soft; });
    EXPECT_FALSE(product.statusItem()->isPaused());
    EXPECT_EQ(m_iconRequests, (QList<bool>{true, false}));
}

TEST_F(ProductControllerTest, StartingWhilePausedInstallsTheDimmedMark)
{
    ProductController product(layers());
    product.store().updateSettings([this](ShieldSettings& s) { s.pausedUntil = m_simulated.clock.now().addSecs(60); });
    product.start();
    EXPECT_TRUE(product.statusItem()->isPaused());
    EXPECT_EQ(m_iconRequests.first(), true);
}

TEST_F(ProductControllerTest, TogglingThePopoverRecordsTheAppInFrontOnlyWhenOpening)
{
    ProductController product(layers());
    product.togglePopover(); // before the status item exists: nothing
    EXPECT_FALSE(product.popover().isVisible());
    product.start();
    // The application in front comes from the desktop's workspace.
    m_simulated.workspace->addApplication({4242, QStringLiteral("org.example.Editor")});
    m_simulated.workspace->addApplication({77, QStringLiteral("org.example.Other")});
    m_simulated.workspace->setFrontmost(4242);
    product.togglePopover();
    EXPECT_TRUE(product.popover().isVisible());
    EXPECT_EQ(product.popover().size(), QSize(282, 296));
    EXPECT_EQ(product.menuSourceApp(), SourceApp(4242));
    m_simulated.workspace->setFrontmost(77);
    product.togglePopover();
    EXPECT_FALSE(product.popover().isVisible());
    EXPECT_EQ(product.menuSourceApp(), SourceApp(4242));

    // A row closes the popover and opens the main window on its page.
    product.togglePopover();
    product.mainWindow()->close();
    clickMenuBarRow(MenuBarRow::ideas, product.menuBarActions(), product.menuSourceApp());
    EXPECT_FALSE(product.popover().isVisible());
    EXPECT_TRUE(product.mainWindow()->isVisible());
    EXPECT_EQ(product.mainWindow()->page(), AgencyPage::ideas);
}

TEST_F(ProductControllerTest, TheTrayMenuOpensEveryWindowAndBringsThePetBack)
{
    ProductController product(layers());
    EXPECT_EQ(product.trayMenu(), nullptr);
    product.start();
    QMenu* menu = product.trayMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(product.statusItem()->trayIcon()->contextMenu(), menu);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"打开Wexora", "-", "设置…", "今日报告", "防护会话", "显示浮动桌宠", "-", "退出"}));
    const auto item = [&](const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return static_cast<QAction*>(nullptr);
    };

    product.mainWindow()->close();
    item(QStringLiteral("设置…"))->trigger();
    ASSERT_NE(product.settingsWindow(), nullptr);
    EXPECT_TRUE(product.settingsWindow()->isVisible());
    item(QStringLiteral("今日报告"))->trigger();
    ASSERT_NE(product.reportWindow(), nullptr);
    EXPECT_TRUE(product.reportWindow()->isVisible());
    item(QStringLiteral("防护会话"))->trigger();
    ASSERT_NE(product.chatsWindow(), nullptr);
    EXPECT_TRUE(product.chatsWindow()->isVisible());
    EXPECT_FALSE(product.mainWindow()->isVisible());
    item(QStringLiteral("打开Wexora"))->trigger();
    EXPECT_TRUE(product.mainWindow()->isVisible());

    // "显示浮动桌宠" is offered only while the floating pet is switched off, and switches it on.
    QAction* showPet = item(QStringLiteral("显示浮动桌宠"));
    EXPECT_FALSE(showPet->isVisible());
    product.closeFloatingPet();
    EXPECT_TRUE(showPet->isVisible());
    showPet->trigger();
    EXPECT_TRUE(product.store().settings().wexoraFloatingPetEnabled);
    EXPECT_FALSE(showPet->isVisible());
}

TEST_F(ProductControllerTest, ThePopoverOpensWhereTheTrayHostActivatedTheItemWithAnOutline)
{
    ProductController product(layers());
    product.start();
    const QRect screen = visibleFrameFor(nullptr);
    // A host at the top right of the screen reports the click's point; the icon's own place is unknown.
    const QPoint clicked(screen.right() - 40, screen.top() + 4);
    StatusItem::noteHostActivation(clicked);
    emit product.statusItem()->trayIcon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(product.popover().isVisible());
    // Where it was put: the offscreen platform adds a frame of its own around the popover, which X11 does not.
    const QMargins frame = product.popover().windowHandle()->frameMargins();
    const QRect popover(product.popover().geometry().topLeft() - QPoint(frame.left(), frame.top()),
                        product.popover().size());
    EXPECT_EQ(popover.top(), clicked.y() + 1) << "below the point, in the upper half";
    EXPECT_EQ(popover.right(), screen.right()) << "pushed inside the screen";
    EXPECT_TRUE(popover.left() <= clicked.x() && clicked.x() <= popover.right());
    // The point belongs to that activation only: the next one, without a point, opens at the pointer.
    emit product.statusItem()->trayIcon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_FALSE(product.popover().isVisible());
    EXPECT_FALSE(product.statusItem()->activationPoint().has_value());

    // The outline: the stroke colour on the edge, the surface inside.
    product.togglePopover();
    const QImage image = product.popover().grab().toImage();
    image.save(QStringLiteral("popover-outline.png"));
    EXPECT_EQ(image.pixelColor(0, image.height() / 2), AgencyPalette::light().stroke);
    EXPECT_EQ(image.pixelColor(image.width() / 2, 0), AgencyPalette::light().stroke);
    EXPECT_EQ(image.pixelColor(3, image.height() / 2), AgencyPalette::light().surface);
}

TEST_F(ProductControllerTest, UpdateResultsAreToldOnlyWhenAskedOrWhenNew)
{
    ProductController product(layers());
    const auto boxes = [] {
        QList<QMessageBox*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                found.append(box);
        }
        return found;
    };
    emit m_simulated.updater.checkFinished({.kind = UpdateCheckResult::Kind::upToDate, .userInitiated = false});
    EXPECT_TRUE(boxes().isEmpty());
    emit m_simulated.updater.checkFinished({.kind = UpdateCheckResult::Kind::noFeed, .userInitiated = true});
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first()->text().contains(QStringLiteral("软件包"))) << boxes().first()->text().toStdString();
    boxes().first()->close();
    emit m_simulated.updater.checkFinished(
        {.kind = UpdateCheckResult::Kind::newerVersion, .version = QStringLiteral("2.0"), .userInitiated = false});
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first()->text().contains(QStringLiteral("2.0")));
    boxes().first()->close();
}

} // namespace
} // namespace wexora
