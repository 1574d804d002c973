#include "platform/gui/X11EventMonitors.h"

#include "platform/gui/X11Connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

#include <cstdlib>

#include <xcb/xinput.h>

namespace wexora {

namespace {

// X's button numbers; 4 to 7 are the wheel's steps, not buttons.
std::optional<EventMonitors::Button> buttonOf(uint32_t detail)
{
    switch (detail) {
    case 1:
        return EventMonitors::Button::left;
    case 3:
        return EventMonitors::Button::right;
    case 2:
    case 8:
    case 9:
        return EventMonitors::Button::other;
    default:
        return std::nullopt;
    }
}

Qt::MouseButton qtButtonOf(EventMonitors::Button button)
{
    switch (button) {
    case EventMonitors::Button::left:
        return Qt::LeftButton;
    case EventMonitors::Button::right:
        return Qt::RightButton;
    case EventMonitors::Button::other:
        return Qt::MiddleButton;
    }
    return Qt::NoButton;
}

std::optional<EventMonitors::Button> monitorButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return EventMonitors::Button::left;
    case Qt::RightButton:
        return EventMonitors::Button::right;
    case Qt::NoButton:
        return std::nullopt;
    default:
        return EventMonitors::Button::other;
    }
}

// The button a drag reports: the first of those held.
EventMonitors::Button draggedButton(Qt::MouseButtons held)
{
    if (held & Qt::LeftButton) {
        return EventMonitors::Button::left;
    }
    return held & Qt::RightButton ? EventMonitors::Button::right : EventMonitors::Button::other;
}

} // namespace

X11EventMonitors::X11EventMonitors(QObject* parent)
    : QObject(parent), m_query(X11Connection::open()), m_events(X11Connection::open())
{
    if (!m_query || !m_events) {
        m_query.reset();
        m_events.reset();
        return;
    }
    xcb_connection_t* c = m_events->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    const Freed version{xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)};
    if (!extension || !extension->present || !version || version->major_version < 2) {
        m_events.reset(); // no raw events: global monitors are declined, the pointer can still be asked
        return;
    }
    m_xinputOpcode = extension->major_opcode;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11EventMonitors::readEvents);
}

X11EventMonitors::~X11EventMonitors()
{
    if (m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

int X11EventMonitors::addGlobalMonitor(Handler handler)
{
    if (!m_events) {
        return 0;
    }
    const int token = m_next++;
    m_monitors.insert(token, Monitor{std::move(handler), true});
    selectRawEvents();
    return token;
}

int X11EventMonitors::addLocalMonitor(Handler handler)
{
    if (!QCoreApplication::instance()) {
        return 0;
    }
    const int token = m_next++;
    m_monitors.insert(token, Monitor{std::move(handler), false});
    if (!m_filtering) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    }
    return token;
}

void X11EventMonitors::removeMonitor(int token)
{
    if (m_monitors.remove(token) == 0) {
        return;
    }
    if (m_filtering && !hasMonitors(false)) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_filtering = false;
    }
    selectRawEvents();
}

QPointF X11EventMonitors::pointerLocation() const
{
    if (!m_query) {
        return {};
    }
    xcb_connection_t* c = m_query->connection();
    const Freed pointer{xcb_query_pointer_reply(c, xcb_query_pointer(c, m_query->root()), nullptr)};
    return pointer ? QPointF(pointer->root_x, pointer->root_y) : QPointF();
}

Qt::MouseButtons X11EventMonitors::pressedButtons() const
{
    if (!m_query) {
        return {};
    }
    xcb_connection_t* c = m_query->connection();
    const Freed pointer{xcb_query_pointer_reply(c, xcb_query_pointer(c, m_query->root()), nullptr)};
    Qt::MouseButtons buttons;
    if (pointer) {
        buttons.setFlag(Qt::LeftButton, pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1);
        buttons.setFlag(Qt::MiddleButton, pointer->mask & XCB_KEY_BUT_MASK_BUTTON_2);
        buttons.setFlag(Qt::RightButton, pointer->mask & XCB_KEY_BUT_MASK_BUTTON_3);
    }
    return buttons;
}

bool X11EventMonitors::hasMonitors(bool global) const
{
    return std::any_of(m_monitors.cbegin(), m_monitors.cend(), [&](const Monitor& m) { return m.global == global; });
}

void X11EventMonitors::selectRawEvents()
{
    if (!m_events) {
        return;
    }
    uint32_t wanted = 0;
    if (hasMonitors(true)) {
        wanted = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        if (m_held != Qt::NoButton) {
            wanted |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        }
    }
    if (wanted == m_selected) {
        return;
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, wanted};
    xcb_input_xi_select_events(m_events->connection(), m_events->root(), 1, &selection.head);
    xcb_flush(m_events->connection());
    m_selected = wanted;
    if (wanted == 0) {
        m_held = Qt::NoButton; // presses and releases unseen from now on
    }
}

void X11EventMonitors::readEvents()
{
    if (xcb_connection_has_error(m_events->connection())) {
        m_notifier->setEnabled(false); // the display is gone: its socket would wake us for ever
        return;
    }
    xcb_connection_t* c = m_events->connection();
    bool moved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == m_xinputOpcode) {
                switch (generic->event_type) {
                case XCB_INPUT_RAW_BUTTON_PRESS:
                case XCB_INPUT_RAW_BUTTON_RELEASE: {
                    if (moved) {
                        moved = false;
                        deliver({.kind = Kind::dragged, .button = draggedButton(m_held), .location = pointerLocation()},
                                m_heldGlobal);
                    }
                    const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                    rawButton(generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS, raw->detail);
                    break;
                }
                case XCB_INPUT_RAW_MOTION:
                    // Motion comes in bursts: one drag event per read, at the pointer's latest place.
                    moved = m_held != Qt::NoButton;
                    break;
                default:
                    break;
                }
            }
        }
        std::free(event);
    }
    if (moved) {
        deliver({.kind = Kind::dragged, .button = draggedButton(m_held), .location = pointerLocation()}, m_heldGlobal);
    }
}

void X11EventMonitors::rawButton(bool down, uint32_t detail)
{
    const auto button = buttonOf(detail);
    if (!button) {
        return;
    }
    xcb_connection_t* c = m_query->connection();
    const Freed pointer{xcb_query_pointer_reply(c, xcb_query_pointer(c, m_query->root()), nullptr)};
    const std::optional<QPointF> location =
        pointer ? std::optional(QPointF(pointer->root_x, pointer->root_y)) : std::nullopt;
    if (down) {
        if (m_held == Qt::NoButton) {
            m_heldGlobal = !(pointer && pointerOverOwnWindow(pointer->child));
        }
        m_held |= qtButtonOf(*button);
    } else {
        m_held &= ~Qt::MouseButtons(qtButtonOf(*button));
    }
    const bool global = m_heldGlobal;
    selectRawEvents();
    deliver({.kind = down ? Kind::down : Kind::up, .button = *button, .location = location}, global);
}

bool X11EventMonitors::pointerOverOwnWindow(quint32 child) const
{
    if (child == XCB_NONE) {
        return false;
    }
    QList<quint32> own;
    for (const QWindow* window : QGuiApplication::allWindows()) {
        if (window->isTopLevel() && window->handle()) {
            own.append(quint32(window->winId()));
        }
    }
    if (own.contains(child)) {
        return true; // one of our unmanaged panels
    }
    // A managed window sits inside the window manager's frame, the root's child under the pointer.
    xcb_connection_t* c = m_query->connection();
    const Freed tree{xcb_query_tree_reply(c, xcb_query_tree(c, child), nullptr)};
    if (!tree) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.reply);
    for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
        if (own.contains(children[i])) {
            return true;
        }
    }
    return false;
}

void X11EventMonitors::deliver(const MouseEvent& event, bool global)
{
    // A handler may remove monitors, its own among them.
    const QList<int> tokens = m_monitors.keys();
    for (const int token : tokens) {
        const auto it = m_monitors.constFind(token);
        if (it != m_monitors.cend() && it->global == global && it->handler) {
            const Handler handler = it->handler;
            handler(event);
        }
    }
}

bool X11EventMonitors::eventFilter(QObject* watched, QEvent* event)
{
    // Each mouse event reaches its window first, then its widgets: the window's copy is the one counted.
    if (!watched->isWindowType()) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    MouseEvent monitored{.location = mouse->globalPosition()};
    if (type == QEvent::MouseMove) {
        if (mouse->buttons() == Qt::NoButton) {
            return false;
        }
        monitored.kind = Kind::dragged;
        monitored.button = draggedButton(mouse->buttons());
    } else {
        const auto button = monitorButtonOf(mouse->button());
        if (!button) {
            return false;
        }
        monitored.kind = type == QEvent::MouseButtonPress ? Kind::down : Kind::up;
        monitored.button = *button;
    }
    deliver(monitored, false);
    return false;
}

} // namespace wexora
