#pragma once

#include "platform/WindowList.h"

#include <mutex>

namespace wexora {

// A scripted window list: tests set the windows front to back, or make the list unreadable.
class SimulatedWindowList final : public WindowList {
public:
    void setWindows(const QList<WindowInfo>& windows);
    void setUnavailable(bool unavailable);

    std::optional<QList<WindowInfo>> onScreenWindows() const override;

private:
    mutable std::mutex m_mutex;
    QList<WindowInfo> m_windows;
    bool m_unavailable = false;
};

} // namespace wexora
