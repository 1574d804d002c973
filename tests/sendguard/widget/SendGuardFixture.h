#pragma once

#include "base/EventLog.h"
#include "chatapps/AXHelpers.h"
#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedEventTap.h"
#include "doubles/SimulatedInputMethodWatcher.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "engine/RewriteService.h"
#include "overlay/NativeIMApp.h"
#include "platform/AXNames.h"
#include "platform/Clock.h"
#include "sendguard/NativeSendGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace wexora::fixtures {

// Events as the guard logs them, from any thread.
class RecordingLog final : public EventLog {
public:
    struct Entry {
        QString category;
        QString name;
        LogDetails details;
    };
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append({category, name, std::move(details)});
    }
    QList<Entry> named(const QString& name) const
    {
        QMutexLocker lock(&m_mutex);
        QList<Entry> out;
        for (const Entry& e : m_entries) {
            if (e.name == name)
                out.append(e);
        }
        return out;
    }
    QStringList names() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const Entry& e : m_entries)
            out.append(e.name);
        return out;
    }

private:
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};

// A monotonic clock that moves on by a step at every reading: a check that reads it a few times runs "late".
class SteppingClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()); }
    qint64 monotonicNanoseconds() const override { return m_ns.fetch_add(m_stepNs); }
    void setStep(std::chrono::milliseconds step) { m_stepNs = std::chrono::nanoseconds(step).count(); }

private:
    mutable std::atomic<qint64> m_ns{0};
    std::atomic<qint64> m_stepNs{0};
};

constexpr qint64 kWecomPid = 501;
constexpr qint64 kDingPid = 502;

// One chat window per client: messages above, the composer at the bottom and a send button beside it.
inline QJsonObject clientFixture(qint64 pid, const QString& prefix, double x)
{
    const QString json = QStringLiteral(R"({
  "pid": %1,
  "app": {"name": "%2.app", "role": "AXApplication",
          "attrs": {"AXMainWindow": {"ref": "%2.window"}, "AXFocusedWindow": {"ref": "%2.window"}},
          "children": [
    {"name": "%2.window", "role": "AXWindow", "frame": [%3, 100, 700, 700], "attrs": {"AXMinimized": false},
     "children": [
       {"name": "%2.search", "role": "AXTextArea", "frame": [%4, 110, 300, 24], "settable": ["AXValue"], "value": ""},
       {"name": "%2.message", "role": "AXStaticText", "frame": [%4, 200, 300, 30], "value": "好的"},
       {"name": "%2.composer", "role": "AXTextArea", "frame": [%5, 660, 500, 80], "editable": true, "text": ""},
       {"name": "%2.send", "role": "AXButton", "frame": [%6, 750, 60, 30], "title": "发送"},
       {"name": "%2.emoji", "role": "AXButton", "frame": [%5, 750, 30, 30], "description": "表情"}
     ]}
  ]}
})")
                             .arg(pid)
                             .arg(prefix)
                             .arg(x)
                             .arg(x + 20)
                             .arg(x + 100)
                             .arg(x + 540);
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The guard over simulated layers with WeCom in front in a protected chat, and DingTalk running beside it.
class SendGuardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_ax->loadApplication(clientFixture(kWecomPid, QStringLiteral("wecom"), 0)).has_value());
        ASSERT_TRUE(m_ax->loadApplication(clientFixture(kDingPid, QStringLiteral("ding"), 800)).has_value());
        m_ax->setFocusedElement(kWecomPid, el("wecom.composer"));
        m_ax->setFocusedElement(kDingPid, el("ding.composer"));
        m_workspace->addApplication({kWecomPid, bundleIdentifier(NativeIMApp::wecom)});
        m_workspace->addApplication({kDingPid, bundleIdentifier(NativeIMApp::dingtalk)});
        m_workspace->setFrontmost(kWecomPid);
        m_windows->setWindows({{.ownerPid = kWecomPid, .bounds = QRectF(0, 100, 700, 700), .windowId = 11},
                               {.ownerPid = kDingPid, .bounds = QRectF(800, 100, 700, 700), .windowId = 12}});
        m_guard = std::make_unique<NativeSendGuard>(
            NativeSendGuardSession{
                .coolCheck = [this] { return m_coolCheck.load(); },
                .isProtected = [](const QString& title, ChatSource) { return title == QStringLiteral("项目群"); },
                .modelInUse = [this] { return m_service != nullptr; },
                .maskNames = [] { return true; },
                .recordRantSent = [this] { ++m_rantsSent; },
                .service = [this] { return m_service; },
            },
            NativeSendGuardLayers{.accessibility = m_ax,
                                  .workspace = m_workspace,
                                  .windows = m_windows,
                                  .tap = m_tap,
                                  .keys = m_keys,
                                  .pasteboard = m_pasteboard,
                                  .inputMethods = m_inputMethods,
                                  .clock = m_realClock ? nullptr : &m_clock,
                                  .log = &m_log,
                                  .suggestionLimitSeconds = m_suggestionLimit});
        m_guard->hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("项目群")); };
        m_guard->hooks.messageArea = [](NativeIMApp app) {
            return std::optional(app == NativeIMApp::wecom ? QRectF(0, 130, 700, 670) : QRectF(800, 130, 700, 670));
        };
        m_guard->hooks.onRant = [this](NativeIMApp app, const QString& text) { m_rants.append({app, text}); };
        m_guard->start();
        ASSERT_TRUE(m_guard->hasTap());
    }

    void TearDown() override { m_guard.reset(); }

    AXElement el(const char* name) { return m_ax->element(QString::fromUtf8(name)); }
    QString composerText(const char* name = "wecom.composer")
    {
        return axStringAttribute(el(name), ax::attr::value).value_or(QStringLiteral("<unreadable>"));
    }
    void type(const QString& text, const char* name = "wecom.composer")
    {
        m_ax->setAttribute(el(name), ax::attr::value, text);
    }
    // A key into the client in front, through the tap's real thread; true when it reached the client.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, qint64 pid = kWecomPid)
    {
        const bool delivered = m_tap->press(key, modifiers, pid);
        settle();
        return delivered;
    }
    bool click(QPointF at, qint64 pid = kWecomPid)
    {
        const bool delivered = m_tap->click(at, pid);
        settle();
        return delivered;
    }
    void focus(qint64 pid)
    {
        m_workspace->setFrontmost(pid);
        m_guard->refresh();
    }
    // Runs what the tap thread handed to the main thread.
    static void settle() { QCoreApplication::processEvents(); }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<SimulatedWindowList> m_windows = std::make_shared<SimulatedWindowList>();
    std::shared_ptr<SimulatedEventTap> m_tap = std::make_shared<SimulatedEventTap>();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    std::shared_ptr<SimulatedInputMethodWatcher> m_inputMethods = std::make_shared<SimulatedInputMethodWatcher>();
    SteppingClock m_clock;
    RecordingLog m_log;
    std::shared_ptr<RewriteService> m_service; // set before SetUp: sends wait for the model's wording
    bool m_realClock = false;                  // measure the check with the system clock instead of the stepping one
    std::optional<double> m_suggestionLimit;   // set before SetUp: the model's time for a wording
    std::atomic<bool> m_coolCheck = true;
    int m_rantsSent = 0;
    QList<std::pair<NativeIMApp, QString>> m_rants;
    std::unique_ptr<NativeSendGuard> m_guard;
};

inline QString renderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_SENDGUARD_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + u'/' + name + QStringLiteral(".png");
}

} // namespace wexora::fixtures
