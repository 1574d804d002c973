#pragma once

#include "account/AccountFixture.h"
#include "doubles/MemoryPasteboard.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyRootView.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <functional>
#include <memory>

namespace wexora {

// The workspace controller over a real account service (the identity provider and the backend answer on the
// loopback server, the login window is scripted) and a coordinator over a scripted session; the main window's
// root view over it where a test shows one.
class AgencyWorkspaceFixture : public AccountFixture {
protected:
    // The account service for `configuration` (none: no backend) and the controller over it, acting on
    // `workspace` where one is given.
    void makeAgency(std::optional<BackendConfig> configuration, std::shared_ptr<Workspace> workspace = nullptr)
    {
        account = makeService(std::move(configuration));
        agency = std::make_unique<AgencyController>(
            *store, *account, *native,
            AgencyControllerLayers{.desktop = {.workspace = std::move(workspace), .pasteboard = pasteboard},
                                   .clock = &clock});
    }
    // The root view over the controller, shown at the main window's size.
    void showRoot()
    {
        root = std::make_unique<AgencyRootView>(*agency);
        root->resize(1420, 900);
        root->show();
        QCoreApplication::processEvents();
    }

    // Runs the event loop until the condition holds; false after five seconds.
    bool waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    void setModelActive()
    {
        store->updateSettings([this](ShieldSettings& settings) {
            settings.llmEnabled = true;
            settings.llmConsentAt = clock.now();
        });
    }

    // The root at this width, drawn offscreen into the build folder as `name`.png.
    QImage render(AgencyAppearance appearance, int width, const QString& name)
    {
        agency->agency().setAppearance(appearance);
        root->resize(width, 900);
        // A width change settles over a few passes: the scroll areas take the content's new height after it
        // has been laid out at the new width.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        QImage image(root->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter painter(&image);
        root->render(&painter);
        painter.end();
        const QString dir = QStringLiteral(WEXORA_WORKSPACE_RENDER_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        return image;
    }

    ScriptedHarness harness;
    std::unique_ptr<NativeShieldCoordinator> native =
        std::make_unique<NativeShieldCoordinator>(harness.make(), NativeShieldCoordinatorLayers{});
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::unique_ptr<AccountService> account;
    std::unique_ptr<AgencyController> agency;
    std::unique_ptr<AgencyRootView> root;
};

} // namespace wexora
