#include "platform/gui/ClickThroughOverlay.h"

#include "platform/gui/X11Connection.h"

#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QWidget>

#include <cstdlib>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

namespace wexora {

namespace {

// Qt's own connection, where the panel's window lives; none on another platform (offscreen).
xcb_connection_t* qtConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A region in device pixels as X rectangles.
std::vector<xcb_rectangle_t> rectanglesOf(const QRegion& region, qreal ratio)
{
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : region) {
        const QRect scaled =
            ratio == 1.0 ? r
                         : QRect(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                                 QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
        rectangles.push_back(
            {int16_t(scaled.x()), int16_t(scaled.y()), uint16_t(scaled.width()), uint16_t(scaled.height())});
    }
    return rectangles;
}

} // namespace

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
        watchCompositingManager();
        readEventsLater();
    }
    if (m_panel) {
        m_panel->installEventFilter(this);
    }
}

ClickThroughOverlay::~ClickThroughOverlay() = default;

void ClickThroughOverlay::watchCompositingManager()
{
    xcb_connection_t* c = m_x->connection();
    m_compositingSelection = m_x->atom("_NET_WM_CM_S0");
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // The server sends XFixes events only to a client that said which version it speaks.
        const Freed version{xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr)};
        if (version) {
            xcb_xfixes_select_selection_input(c, m_x->root(), m_compositingSelection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            m_xfixesEvent = xfixes->first_event;
        }
    }
    // Asked once the owner's changes are watched, so a change in between is not missed.
    m_compositing = askCompositingManager();
}

bool ClickThroughOverlay::askCompositingManager() const
{
    xcb_connection_t* c = m_x->connection();
    const Freed owner{xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_compositingSelection), nullptr)};
    return owner && owner->owner != XCB_NONE;
}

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
    stackAbove(m_window);
    readEventsLater();
}

bool ClickThroughOverlay::stackAbove(quint32 window)
{
    xcb_connection_t* c = qtConnection();
    if (!m_panel || !m_x || !c || window == 0) {
        return false;
    }
    // Siblings only: the client sits inside the window manager's frame, a child of the root like the panel.
    const auto frame = m_x->topLevelOf(window);
    readEventsLater();
    if (!frame) {
        return false;
    }
    if (window == m_keepAbove && m_keepAboveFrame != *frame) {
        m_keepAboveFrame = *frame;
        m_keepAboveGeometry.reset();
    }
    const uint32_t values[] = {*frame, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, xcb_window_t(m_panel->winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(c);
    return true;
}

bool ClickThroughOverlay::keepAbove(quint32 window)
{
    if (!m_x) {
        return false;
    }
    if (window != m_keepAbove) {
        m_keepAbove = window;
        m_keepAboveFrame = 0;
        m_keepAboveSibling = ~0u;
        m_keepAboveGeometry.reset();
        // The frame is a child of the root: its restacking and mapping reach us as the root's substructure
        // events, before the window manager gets round to the stacking list (if it keeps one at all).
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | (window != 0 ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0);
        xcb_change_window_attributes(m_x->connection(), m_x->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_x->connection());
    }
    return window == 0 || stackAbove(window);
}

bool ClickThroughOverlay::setInputRegion(const QRegion& region)
{
    if (!m_x || !qtConnection()) {
        return false;
    }
    m_inputRegion = region;
    applyShapes();
    return true;
}

bool ClickThroughOverlay::setShownRegion(const QRegion& region)
{
    if (!m_x || !qtConnection()) {
        return false;
    }
    m_shownRegion = region;
    applyShapes();
    return true;
}

bool ClickThroughOverlay::compositingManagerRunning() const
{
    if (!m_x) {
        return false;
    }
    return m_xfixesEvent ? m_compositing : askCompositingManager();
}

void ClickThroughOverlay::applyShapes()
{
    xcb_connection_t* c = qtConnection();
    if (!m_panel || !c) {
        return;
    }
    const auto window = xcb_window_t(m_panel->winId());
    const qreal ratio = m_panel->devicePixelRatioF();
    if (m_inputRegion) {
        const auto rectangles = rectanglesOf(*m_inputRegion, ratio);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             uint32_t(rectangles.size()), rectangles.data());
    }
    if (m_shownRegion) {
        if (compositingManagerRunning()) {
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
        } else {
            const auto rectangles = rectanglesOf(*m_shownRegion, ratio);
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                                 uint32_t(rectangles.size()), rectangles.data());
        }
    }
    xcb_flush(c);
}

bool ClickThroughOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A window made again (or shown for the first time) starts with Qt's shapes: give it ours.
    if (watched == m_panel && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) {
        applyShapes();
    }
    return false;
}

void ClickThroughOverlay::readEventsLater()
{
    if (m_reading || m_readQueued) {
        return;
    }
    m_readQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readQueued = false;
            readEvents();
        },
        Qt::QueuedConnection);
}

void ClickThroughOverlay::readEvents()
{
    if (!m_notifier->isEnabled()) {
        return;
    }
    if (xcb_connection_has_error(m_x->connection())) {
        m_notifier->setEnabled(false); // the display is gone: its socket would wake us for ever
        return;
    }
    const xcb_atom_t stacking = m_x->ewmh()._NET_CLIENT_LIST_STACKING;
    // Placing asks the server for the client's frame, and events that arrive meanwhile wait in the
    // connection's queue without waking the notifier: read until a round brings no change.
    bool restacked = false;
    bool keptBelow = false;
    const bool compositing = m_compositing;
    m_reading = true;
    for (int round = 0; round < 8; ++round) {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->connection())) {
            const uint8_t type = event->response_type & 0x7f;
            if (m_xfixesEvent && type == uint8_t(*m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)) {
                const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                if (notify->selection == m_compositingSelection) {
                    // A destroyed owner window or a closed owner client leaves the selection without one.
                    m_compositing =
                        notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                changed = changed || (m_window != 0 && configure->window == m_window);
                // A move of the frame leaves the order alone; a new sibling below it, or a configuration that
                // neither moves nor resizes it, is a restacking.
                if (m_keepAboveFrame != 0 && configure->window == m_keepAboveFrame) {
                    const QRect geometry(configure->x, configure->y, configure->width, configure->height);
                    keptBelow =
                        keptBelow || configure->above_sibling != m_keepAboveSibling || m_keepAboveGeometry == geometry;
                    m_keepAboveSibling = configure->above_sibling;
                    m_keepAboveGeometry = geometry;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                keptBelow = keptBelow || (m_keepAboveFrame != 0 && window == m_keepAboveFrame);
            } else if (type == XCB_REPARENT_NOTIFY) {
                // The client went into another frame (a window manager started): find it again.
                keptBelow = keptBelow || m_keepAbove != 0;
            } else if (type == XCB_PROPERTY_NOTIFY &&
                       reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == stacking) {
                changed = true;
                restacked = true;
                keptBelow = keptBelow || m_keepAbove != 0;
            }
            std::free(event);
        }
        if (!changed && !keptBelow) {
            break;
        }
        if (changed) {
            place();
        }
        if (keptBelow) {
            // Stacked where the reference now is; the panel's own ConfigureNotify that follows is not about it.
            stackAbove(m_keepAbove);
        }
        keptBelow = false;
    }
    m_reading = false;
    if (m_compositing != compositing && m_shownRegion) {
        applyShapes();
    }
    if (restacked) {
        emit stackingChanged();
    }
}

} // namespace wexora
