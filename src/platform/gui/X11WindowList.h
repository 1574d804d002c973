#pragma once

#include "platform/WindowList.h"

#include <memory>

namespace wexora {

class X11Connection;

// The on-screen windows of an X11 desktop, read from the window manager's stacking list (EWMH): the
// client window's number, owner from _NET_WM_PID, owner name from the class part of WM_CLASS, bounds of
// the client area in root coordinates without client-drawn shadows, level 3 for windows kept above the
// others, opacity from _NET_WM_WINDOW_OPACITY. Minimised, unmapped and override-redirect windows are left
// out. Unreadable without an X11 desktop or a window manager.
class X11WindowList final : public WindowList {
public:
    explicit X11WindowList(std::shared_ptr<X11Connection> connection);

    std::optional<QList<WindowInfo>> onScreenWindows() const override;

private:
    std::shared_ptr<X11Connection> m_connection;
};

} // namespace wexora
