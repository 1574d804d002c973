#include "overlay/NativeWindowWatch.h"

#include "platform/gui/X11Connection.h"

#include <QtCore/QSocketNotifier>

#include <cstdlib>

namespace wexora {

NativeWindowWatch::NativeWindowWatch(QObject* parent)
    : QObject(parent), m_x(X11Connection::isX11Session() ? X11Connection::open() : nullptr)
{
    if (m_x) {
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->connection()), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &NativeWindowWatch::readEvents);
    }
}

NativeWindowWatch::~NativeWindowWatch() = default;

NativeWindowState NativeWindowWatch::state(quint32 window)
{
    if (!m_x || window == 0)
        return {};
    // A window under the number of one destroyed is another window: its changes are selected afresh.
    if (window != m_window || m_gone)
        watch(window);
    // Events already on the socket count before the notifier had its turn.
    readEvents();
    if (m_stale)
        fetch();
    return m_state;
}

void NativeWindowWatch::watch(quint32 window)
{
    xcb_connection_t* connection = m_x->connection();
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    if (m_window != 0)
        xcb_change_window_attributes(connection, m_window, XCB_CW_EVENT_MASK, &none);
    if (m_frame != 0)
        xcb_change_window_attributes(connection, m_frame, XCB_CW_EVENT_MASK, &none);
    m_frame = 0;
    m_window = window;
    m_gone = false;
    // Moves and resizes (the window manager's synthetic ConfigureNotify too), mapping, reparenting, destruction,
    // and the state properties that say minimised.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    watchFrame();
    xcb_flush(connection);
    m_stale = true;
}

void NativeWindowWatch::watchFrame()
{
    // The window is viewable only once the window manager's frame around it is mapped too, and a window manager may
    // map the frame after the client (icewm, back from another desktop) with no later event on the client for a
    // while: the frame's own map counts as the window's.
    const std::optional<xcb_window_t> top = m_x->topLevelOf(m_window);
    const quint32 frame = top && *top != m_window ? quint32(*top) : 0;
    if (frame == m_frame)
        return;
    xcb_connection_t* connection = m_x->connection();
    if (m_frame != 0) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection, m_frame, XCB_CW_EVENT_MASK, &none);
    }
    m_frame = frame;
    if (frame != 0) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, frame, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(connection);
}

void NativeWindowWatch::readEvents()
{
    if (!m_x)
        return;
    // Both state properties say minimised (the fetch reads both), and window managers write them in either order
    // around the map: openbox writes WM_STATE after the MapNotify, so a fetch on the map alone still read Iconic.
    const xcb_atom_t netWmState = m_x->ewmh()._NET_WM_STATE;
    const xcb_atom_t wmState = m_x->wmStateAtom();
    bool changed = false;
    bool reparented = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->connection())) {
        const uint8_t type = event->response_type & 0x7f;
        quint32 about = 0;
        switch (type) {
        case XCB_CONFIGURE_NOTIFY:
            about = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
            break;
        case XCB_MAP_NOTIFY:
            about = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            break;
        case XCB_UNMAP_NOTIFY:
            about = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            break;
        case XCB_REPARENT_NOTIFY:
            about = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
            reparented = reparented || about == m_window;
            break;
        case XCB_DESTROY_NOTIFY:
            about = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            m_gone = m_gone || about == m_window;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->atom == netWmState || property->atom == wmState)
                about = property->window;
            break;
        }
        default:
            break;
        }
        if (about != 0 && m_frame != 0 && about == m_frame && type != XCB_DESTROY_NOTIFY)
            about = m_window;
        if (about != 0 && about == m_window)
            m_stale = changed = true;
        std::free(event);
    }
    if (reparented && !m_gone)
        watchFrame();
    if (changed && onChange)
        onChange();
}

void NativeWindowWatch::fetch()
{
    ++m_fetches;
    m_stale = false;
    const auto frame = m_x->clientFrame(m_window);
    if (!frame) {
        m_state = {};
        m_gone = true; // none by that number now: selected again when asked next
        return;
    }
    m_state =
        NativeWindowState{.frame = QRectF(*frame), .minimized = m_x->isHidden(m_window) || !m_x->isViewable(m_window)};
}

} // namespace wexora
