#pragma once

// The fixture client taken for WeCom under the real layers, one protected chat and a coordinator with a send
// guard: where the send-guard desktop tests and the restart test start from.

#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/InputMethodWatcher.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "sendguard/NativeSendGuard.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"

#include <memory>

namespace wexora::testing {

struct GuardedWeComLayers {
    std::shared_ptr<AtSpiAccessibility> ax;
    std::shared_ptr<X11Connection> x;
    std::shared_ptr<X11Workspace> workspace;
    std::shared_ptr<X11WindowList> windows;
    std::shared_ptr<X11ReturnHold> hold;
    std::shared_ptr<X11KeyPoster> keys;

    // The accessibility bus and the X display, with the fixture client's class standing for WeCom; false (with
    // a test failure) when either is missing.
    bool open(EventLog& log)
    {
        ax = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        EXPECT_TRUE(waitUntil([&] { return ax->isProcessTrusted(); }, std::chrono::seconds(60)));
        x = X11Connection::open();
        EXPECT_NE(x, nullptr);
        if (!ax->isProcessTrusted() || !x)
            return false;
        workspace = std::make_shared<X11Workspace>(QHash<QString, QString>{
            {QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)}});
        windows = std::make_shared<X11WindowList>(x);
        hold = std::make_shared<X11ReturnHold>(std::chrono::milliseconds(1000), &log);
        keys = std::make_shared<X11KeyPoster>(x, hold);
        return true;
    }

    // Protects `chatTitle` in WeCom with the cool check on and starts a coordinator over a send guard; `guard`
    // is the guard the coordinator owns.
    std::unique_ptr<NativeShieldCoordinator> startGuarded(ScriptedHarness& harness, ShieldSession& session,
                                                          const QString& chatTitle,
                                                          std::shared_ptr<InputMethodWatcher> inputMethods,
                                                          NativeSendGuard*& guard)
    {
        harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
            settings.coolCheck = true;
        });
        harness.m_store.addChat(chatTitle, ProtectedChat::Kind::direct, ChatSource::wecom);
        auto made = std::make_unique<NativeSendGuard>(NativeSendGuardSession::of(session),
                                                      NativeSendGuardLayers{.accessibility = ax,
                                                                            .workspace = workspace,
                                                                            .windows = windows,
                                                                            .tap = hold,
                                                                            .keys = keys,
                                                                            .inputMethods = std::move(inputMethods),
                                                                            .log = &harness.m_logger});
        guard = made.get();
        NativeShieldCoordinatorLayers layers{
            .desktop = {.accessibility = ax, .workspace = workspace, .keys = keys, .windows = windows},
            .log = &harness.m_logger};
        auto coordinator =
            std::make_unique<NativeShieldCoordinator>(session, onX11Desktop(std::move(layers)), std::move(made));
        coordinator->start();
        return coordinator;
    }
};

} // namespace wexora::testing
