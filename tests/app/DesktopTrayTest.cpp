#include "SimulatedProductLayers.h"
#include "StatusNotifierWatcher.h"
#include "app/MenuBarPopover.h"
#include "app/ProductController.h"
#include "app/StatusItem.h"

#include "stores/ShieldStore.h"
#include "support/RunTask.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QThread>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Reads one property of the registered item without blocking the thread the item answers on.
std::optional<QDBusVariant> itemProperty(const QString& service, const QString& name)
{
    auto call = QDBusMessage::createMethodCall(service, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"));
    call << kItemInterface << name;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
    if (!waitUntil([&] { return pending.isFinished(); }, 20s) || pending.isError())
        return std::nullopt;
    return QDBusPendingReply<QDBusVariant>(pending).value();
}

// The IconPixmap property: (width, height, ARGB bytes) entries.
QByteArray iconBytes(const QString& service)
{
    const auto value = itemProperty(service, QStringLiteral("IconPixmap"));
    if (!value)
        return {};
    const auto argument = value->variant().value<QDBusArgument>();
    QByteArray all;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        all += bytes;
    }
    argument.endArray();
    return all;
}

class DesktopTray : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs under Xvfb";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcherService).value())
            << "a tray host already runs on this bus";
        m_thread.start();
        m_watcher = new StatusNotifierWatcher;
        m_watcher->moveToThread(&m_thread);
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher")));
        ASSERT_TRUE(m_bus->registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_bus->registerService(kWatcherService));
    }

    void TearDown() override
    {
        if (m_bus) {
            m_bus->unregisterService(kWatcherService);
            m_bus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        }
        m_thread.quit();
        m_thread.wait();
        // Deleted once its thread has ended: a deleteLater queued before quit() can be dropped with the
        // thread's event loop, leaking the watcher.
        delete m_watcher;
    }

    QThread m_thread;
    StatusNotifierWatcher* m_watcher = nullptr;
    std::unique_ptr<QDBusConnection> m_bus;

    // A dark desktop, and an information list with the bundle identifier only.
    SimulatedProductLayers m_simulated{
        {.info = {{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")}}, .scheme = ColorScheme::dark}};
};

TEST_F(DesktopTray, RegistersWithTheWatcherAndActivationTogglesThePopover)
{
    // Asked before the item exists: once it does, the calls the process serves are handled on the main thread
    // (the item watches its host's activations), and this blocking question goes to the host in this process.
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    ProductController product(m_simulated.layers());
    product.start();
    ASSERT_TRUE(waitUntil([&] { return !m_watcher->registeredItems().isEmpty(); }, 20s))
        << "the status item never registered with the tray host";
    const QString item = m_watcher->registeredItems().first();
    // Registered under the item's own bus name (Qt gives its connection's name).
    EXPECT_EQ(m_watcher->senders().first(), item);

    // What the host would show: the tool tip and the mark.
    const auto toolTip = itemProperty(item, QStringLiteral("ToolTip"));
    ASSERT_TRUE(toolTip.has_value());
    const auto tipArgument = toolTip->variant().value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    tipArgument.beginStructure();
    tipArgument >> iconName;
    // The icon list between the name and the texts is skipped.
    tipArgument.beginArray();
    while (!tipArgument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        tipArgument.beginStructure();
        tipArgument >> width >> height >> bytes;
        tipArgument.endStructure();
    }
    tipArgument.endArray();
    tipArgument >> title >> text;
    tipArgument.endStructure();
    EXPECT_EQ(title, QStringLiteral("Wexora"));
    const QByteArray bright = iconBytes(item);
    EXPECT_FALSE(bright.isEmpty());

    // The host activates the item: the popover opens, and again: it closes.
    const auto activate = [&] {
        auto call = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, QStringLiteral("Activate"));
        call << 10 << 10;
        QDBusConnection::sessionBus().asyncCall(call);
    };
    activate();
    ASSERT_TRUE(waitUntil([&] { return product.popover().isVisible(); }, 20s));
    EXPECT_EQ(product.statusItem()->activationPoint(), QPoint(10, 10)) << "the host's point is kept";
    activate();
    ASSERT_TRUE(waitUntil([&] { return !product.popover().isVisible(); }, 20s));

    // Pausing the shield dims the mark the host sees.
    product.store().updateSettings([this](ShieldSettings& s) { s.pausedUntil = m_simulated.clock.now().addSecs(600); });
    ASSERT_TRUE(waitUntil([&] { return iconBytes(item) != bright; }, 20s));
}

} // namespace
} // namespace wexora
