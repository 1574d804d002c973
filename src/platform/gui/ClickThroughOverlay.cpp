#include "platform/gui/ClickThroughOverlay.h"

#include "platform/gui/X11Connection.h"

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QWidget>

#include <cstdlib>

namespace wexora {

ClickThroughOverlay::ClickThroughOverlay(QWidget* panel, Placement placement, QObject* parent)
    : QObject(parent), m_panel(panel), m_placement(std::move(placement)), m_x(X11Connection::open())
{
    if (m_x) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_x->connection(), m_x->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_x->connection());
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->connection()), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &ClickThroughOverlay::readEvents);
    }
}

ClickThroughOverlay::~ClickThroughOverlay() = default;

void ClickThroughOverlay::prepare(QWidget* panel)
{
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint |
                          Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
}

bool ClickThroughOverlay::follow(quint32 window)
{
    if (!m_x) {
        return false;
    }
    if (m_window != 0) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_x->connection(), m_window, XCB_CW_EVENT_MASK, &none);
    }
    m_window = window;
    if (window != 0) {
        // The window manager tells the client of every move with a synthetic ConfigureNotify, which
        // reaches everyone who selected structure events on the client window.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x->connection(), window, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(m_x->connection());
    place();
    return true;
}

void ClickThroughOverlay::place()
{
    if (!m_panel || !m_x || m_window == 0) {
        return;
    }
    const auto frame = m_x->clientFrame(m_window);
    if (!frame) {
        return;
    }
    m_panel->setGeometry(m_placement(*frame));
    m_panel->raise();
}

void ClickThroughOverlay::readEvents()
{
    const xcb_atom_t stacking = m_x->ewmh()._NET_CLIENT_LIST_STACKING;
    // Placing asks the server for the client's frame, and events that arrive meanwhile wait in the
    // connection's queue without waking the notifier: read until a round brings no change.
    for (int round = 0; round < 8; ++round) {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->connection())) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CONFIGURE_NOTIFY) {
                changed = changed || reinterpret_cast<xcb_configure_notify_event_t*>(event)->window == m_window;
            } else if (type == XCB_PROPERTY_NOTIFY) {
                changed = changed || reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == stacking;
            }
            std::free(event);
        }
        if (!changed) {
            return;
        }
        place();
    }
}

} // namespace wexora
