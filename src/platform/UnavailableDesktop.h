#pragma once

#include "platform/Accessibility.h"
#include "platform/EventMonitors.h"
#include "platform/EventTap.h"
#include "platform/HotKeys.h"
#include "platform/KeyPoster.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <atomic>

namespace wexora {

// The desktop layers of a session this application cannot reach (Wayland, no display): each answers what
// is true there, that nothing can be read, watched or done. The composition root hands them out where the
// real ones cannot serve, so the subsystems above need no check of their own.

// Not trusted; every request fails as the facility being off.
class UnavailableAccessibility final : public Accessibility {
public:
    bool isProcessTrusted() const override { return false; }
    AXElement applicationElement(qint64 pid) override;
    AXResult attributeValue(const AXElement&, const QString&) override { return std::unexpected(AXError::apiDisabled); }
    std::expected<QList<AXResult>, AXError> attributeValues(const AXElement&, const QStringList&) override
    {
        return std::unexpected(AXError::apiDisabled);
    }
    AXResult parameterizedAttributeValue(const AXElement&, const QString&, const AXValue&) override
    {
        return std::unexpected(AXError::apiDisabled);
    }
    AXError setAttributeValue(const AXElement&, const QString&, const AXValue&) override
    {
        return AXError::apiDisabled;
    }
    std::expected<bool, AXError> isAttributeSettable(const AXElement&, const QString&) override
    {
        return std::unexpected(AXError::apiDisabled);
    }
    std::expected<AXElement, AXError> elementAtPosition(const AXElement&, float, float) override
    {
        return std::unexpected(AXError::apiDisabled);
    }
    std::expected<qint64, AXError> processId(const AXElement&) override
    {
        return std::unexpected(AXError::apiDisabled);
    }
    std::expected<std::unique_ptr<AXObserver>, AXError> createObserver(qint64, AXObserver::Callback) override
    {
        return std::unexpected(AXError::apiDisabled);
    }

private:
    std::atomic<quint64> m_nextIdentity = 0;
};

// No applications seen, none in front, nothing activated, located or launched, nothing told.
class UnavailableWorkspace final : public Workspace {
public:
    QList<RunningApplication> runningApplications() const override { return {}; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    bool isActive(const RunningApplication&) const override { return false; }
    // Whether it ended cannot be told either; nothing here can act on it.
    bool isTerminated(const RunningApplication&) const override { return false; }
    bool isSelfActive() const override { return false; }
    void activate(const RunningApplication&) override {}
    std::optional<QString> applicationLocation(const QString&) const override { return std::nullopt; }
    void openApplication(const QString&) override {}
    int addObserver(Observer) override;
    void removeObserver(int) override {}

private:
    int m_next = 1;
};

// The window list cannot be read.
class UnavailableWindowList final : public WindowList {
public:
    std::optional<QList<WindowInfo>> onScreenWindows() const override { return std::nullopt; }
};

// No tap can be made.
class UnavailableEventTap final : public EventTap {
public:
    bool start(Callback) override { return false; }
    void stop() override {}
    void watch(std::optional<qint64>) override {}
};

// No key can be posted.
class UnavailableKeyPoster final : public KeyPoster {
public:
    bool postKey(qint64, QKeyCombination) override { return false; }
};

// No combination can be registered.
class UnavailableHotKeys final : public HotKeys {
public:
    static constexpr int kNoDesktop = -1;
    using HotKeys::registerHotKey;
    int registerHotKey(QKeyCombination, std::function<void()>, HotKeyReach) override { return kNoDesktop; }
    void unregisterHotKey(QKeyCombination) override {}
};

// Monitors are declined; the pointer is nowhere to be told.
class UnavailableEventMonitors final : public EventMonitors {
public:
    int addGlobalMonitor(Handler) override { return 0; }
    int addLocalMonitor(Handler) override { return 0; }
    void removeMonitor(int) override {}
    QPointF pointerLocation() const override { return {}; }
    Qt::MouseButtons pressedButtons() const override { return {}; }
};

} // namespace wexora
