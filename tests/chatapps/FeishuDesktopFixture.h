#pragma once

#include "ChatFixtures.h"
#include "chatapps/FeishuDesktopContext.h"
#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"

namespace wexora::testing {

// The Feishu desktop client of feishu-desktop.json, running and in front, with simulated desktop layers.
class FeishuDesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = loadFixture(*m_ax, "feishu-desktop.json");
        m_running = RunningApplication{m_pid, QStringLiteral("com.electron.lark")};
        m_workspace->addApplication(m_running, QStringLiteral("/opt/Feishu"));
        m_workspace->setFrontmost(m_pid);
        m_windows->setWindows({WindowInfo{.ownerPid = m_pid, .bounds = QRectF(0, 0, 1400, 900)}});
        m_app = m_ax->applicationElement(m_pid);
    }

    AXElement named(const char* name) { return m_ax->element(QString::fromLatin1(name)); }

    FeishuDesktopContext context() const { return {m_ax, m_workspace, m_keys, m_pasteboard, m_windows}; }

    void setComposer(const QString& text) { m_ax->setAttribute(named("feishu.composer"), ax::attr::value, text); }
    QString composerText() { return m_ax->editableText(named("feishu.composer")); }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    std::shared_ptr<SimulatedWindowList> m_windows = std::make_shared<SimulatedWindowList>();
    qint64 m_pid = 0;
    RunningApplication m_running;
    AXElement m_app;
};

} // namespace wexora::testing
