#include "platform/gui/X11WindowList.h"

#include "platform/gui/X11Connection.h"

#include <cstdlib>

namespace wexora {

namespace {

constexpr int kFloatingLevel = 3;

} // namespace

X11WindowList::X11WindowList(std::shared_ptr<X11Connection> connection) : m_connection(std::move(connection)) {}

std::optional<QList<WindowInfo>> X11WindowList::onScreenWindows() const
{
    if (!m_connection) {
        return std::nullopt;
    }
    X11Connection& x = *m_connection;
    const auto stacking = x.stackingOrder();
    if (!stacking) {
        return std::nullopt;
    }
    const xcb_atom_t opacityAtom = x.atom("_NET_WM_WINDOW_OPACITY");
    QList<WindowInfo> windows;
    for (auto it = stacking->crbegin(); it != stacking->crend(); ++it) {
        const xcb_window_t window = *it;
        auto* attributes =
            xcb_get_window_attributes_reply(x.connection(), xcb_get_window_attributes(x.connection(), window), nullptr);
        // Unmanaged windows (our own panels among them) are no client's window, whoever lists them.
        const bool listed =
            attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
        std::free(attributes);
        if (!listed) {
            continue;
        }
        WindowInfo info;
        info.windowId = window;
        info.ownerPid = x.processId(window).value_or(0);
        if (const auto windowClass = x.windowClass(window)) {
            info.ownerName = windowClass->className;
        }
        const auto frame = x.clientFrame(window);
        if (!frame) {
            continue; // gone meanwhile
        }
        info.bounds = QRectF(*frame);
        xcb_ewmh_get_atoms_reply_t states;
        if (xcb_ewmh_get_wm_state_reply(&x.ewmh(), xcb_ewmh_get_wm_state(&x.ewmh(), window), &states, nullptr)) {
            bool hidden = false;
            for (uint32_t i = 0; i < states.atoms_len; ++i) {
                hidden = hidden || states.atoms[i] == x.ewmh()._NET_WM_STATE_HIDDEN;
                if (states.atoms[i] == x.ewmh()._NET_WM_STATE_ABOVE) {
                    info.layer = kFloatingLevel;
                }
            }
            xcb_ewmh_get_atoms_reply_wipe(&states);
            if (hidden) {
                continue;
            }
        }
        auto* opacity = xcb_get_property_reply(
            x.connection(), xcb_get_property(x.connection(), 0, window, opacityAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (opacity && xcb_get_property_value_length(opacity) == 4) {
            info.alpha = double(*static_cast<const uint32_t*>(xcb_get_property_value(opacity))) / 0xffffffffu;
        }
        std::free(opacity);
        windows.append(info);
    }
    return windows;
}

} // namespace wexora
