// The counter-reply panel end to end on a real desktop: the fixture chat client stands in for WeCom in a
// protected chat; Ctrl+Alt+J opens the counter over it, Ctrl+Alt+Return fills the draft into its composer
// (written and read back over AT-SPI), and Return then sends that text once.

#include "ClientProcess.h"
#include "counter/CounterOverlayPanel.h"
#include "counter/NativeCounterController.h"
#include "counter/NativeCounterRules.h"
#include "engine/CounterRedLines.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/Appearance.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "session/CounterSession.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

const QString kCounterChatTitle = QStringLiteral("李四");
const QString kHostile = QStringLiteral("这个方案你怎么又没做完？明天下午3点前重新发我");

TEST(CounterDesktopTest, TheCounterKeyDraftsTheFillKeyFillsTheComposerAndReturnSendsItOnce)
{
    if (!hasDesktop())
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    auto client = startFixtureClient();
    ASSERT_NE(windowIdOf(*client), 0u);
    const auto send = [&](const QString& line) {
        const qsizetype from = client->lineCount();
        client->process().write((line + QLatin1Char('\n')).toUtf8());
        return !client->waitForLine(QStringLiteral("done ") + line.section(QLatin1Char(' '), 0, 0), from).isEmpty();
    };
    ASSERT_TRUE(send(QStringLiteral("say ") + kHostile));

    auto ax = AtSpiAccessibility::create();
    std::shared_ptr<X11Connection> x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    auto workspace = std::make_shared<X11Workspace>(
        QHash<QString, QString>{{QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)}});
    auto windows = std::make_shared<X11WindowList>(x);
    X11EventMonitors monitors;
    X11HotKeys hotKeys;
    ScriptedAppearance appearance;
    ScriptedHarness harness;
    harness.m_store.updateSettings([](ShieldSettings& settings) {
        settings.onboardingDone = true;
        settings.nativeShield = true;
    });
    harness.m_store.addChat(kCounterChatTitle, ProtectedChat::Kind::direct, ChatSource::wecom);
    ShieldSession& session = harness.make();

    auto made = std::make_unique<NativeCounterController>(session.engine().service(), CounterStyle::evidence,
                                                          NativeCounterControllerLayers{.accessibility = ax.get(),
                                                                                        .workspace = workspace.get(),
                                                                                        .log = &harness.m_logger});
    NativeCounterController& counter = *made;
    NativeShieldCoordinator coordinator(
        session,
        onX11Desktop({.desktop = {.accessibility = ax, .workspace = workspace, .windows = windows},
                      .monitors = &monitors,
                      .hotKeys = &hotKeys,
                      .appearance = &appearance,
                      .log = &harness.m_logger}),
        nullptr, std::move(made));
    coordinator.start();
    NativeShieldController& wecom = coordinator.controller(NativeIMApp::wecom);
    ASSERT_TRUE(waitUntil(
        [&] {
            return wecom.isStarted() && wecom.lastSnapshot() && wecom.lastSnapshot()->title == kCounterChatTitle &&
                   coordinator.hotkeysInstalled();
        },
        std::chrono::seconds(30)));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}));
    ASSERT_TRUE(
        waitUntil([&] { return counter.counter().phase() == CounterSession::Phase::ready; }, std::chrono::seconds(10)));
    ASSERT_TRUE(counter.input().has_value()) << counter.note().value_or(QString()).toStdString();
    EXPECT_EQ(counter.counter().context()->incoming, kHostile);
    ASSERT_TRUE(waitUntil([&] { return counter.panel() && counter.panel()->isVisible(); }, std::chrono::seconds(5)));

    // The rule draft's blanks filled in as the panel's rows would.
    QString draft = counter.counter().text();
    for (const QString& name : findPlaceholders(draft))
        draft = applyPlaceholderEntry(draft, name, QStringLiteral("周四")).value_or(draft);
    counter.counter().setText(draft.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    ASSERT_TRUE(counter.canFill()) << draft.toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Return")}));
    ASSERT_TRUE(
        waitUntil([&] { return counter.mode() == NativeCounterController::Mode::filled; }, std::chrono::seconds(10)))
        << counter.note().value_or(QString()).toStdString();
    EXPECT_EQ(counter.filledText(), draft);

    // The client has the focus back: Return sends the filled text, once.
    const qsizetype returnsBefore = client->lines(QStringLiteral("return ")).size();
    const qsizetype from = client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const QString sent = client->waitForLine(QStringLiteral("return 0 "), from);
    EXPECT_EQ(sent, QStringLiteral("return 0 ") + draft);
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(client->lines(QStringLiteral("return ")).size(), returnsBefore + 1) << "sent once";
}

} // namespace
