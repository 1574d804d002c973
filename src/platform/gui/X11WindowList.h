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
//
// The list is kept and read again only after the X server told of a change (the root's properties, a listed
// window's structure or one of the properties above), so asking a still desktop costs one round trip. Its own
// connection carries both the questions and the events, which keeps them in the server's order. Safe to ask
// from several threads.
class X11WindowList final : public WindowList {
public:
    // `connection` says which display; the list opens its own connection to it (the given one serves, uncached,
    // if that fails).
    explicit X11WindowList(std::shared_ptr<X11Connection> connection);
    ~X11WindowList() override;

    std::optional<QList<WindowInfo>> onScreenWindows() const override;
    // How many times the list was read from the X server, for tests and benchmarks.
    int reads() const;

private:
    struct Watch;
    std::unique_ptr<Watch> d;
};

} // namespace wexora
