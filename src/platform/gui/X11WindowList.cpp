#include "platform/gui/X11WindowList.h"

#include "platform/gui/X11Connection.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QSocketNotifier>

#include <cstdlib>
#include <mutex>

namespace wexora {

namespace {

constexpr int kWindowListFloatingLevel = 3;

// The requests about one window, sent together so the whole list costs one round trip.
struct WindowListCookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t windowClass;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t extents;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t opacity;
};

} // namespace

struct X11WindowList::Watch {
    std::shared_ptr<X11Connection> x;
    bool cached = false; // own connection: events select what is stale
    std::unique_ptr<QSocketNotifier> notifier;
    mutable std::mutex mutex;
    QSet<xcb_window_t> selected; // windows whose changes are watched
    std::optional<QList<xcb_window_t>> stacking;
    std::optional<QList<WindowInfo>> list;
    bool stale = true;
    int reads = 0;
    xcb_atom_t opacityAtom = XCB_ATOM_NONE;
    xcb_atom_t extentsAtom = XCB_ATOM_NONE;
    xcb_atom_t wmStateAtom = XCB_ATOM_NONE;

    // Takes the events that arrived; the ones that can change what the list says mark it stale.
    void takeEvents();
    bool changesTheList(const xcb_generic_event_t* event) const;
    void select(const QList<xcb_window_t>& windows);
    QList<WindowInfo> read(const QList<xcb_window_t>& windows);
};

X11WindowList::X11WindowList(std::shared_ptr<X11Connection> connection) : d(std::make_unique<Watch>())
{
    if (!connection) {
        return;
    }
    std::shared_ptr<X11Connection> own = X11Connection::open();
    d->cached = own != nullptr;
    d->x = own ? std::move(own) : std::move(connection);
    X11Connection& x = *d->x;
    d->opacityAtom = x.atom("_NET_WM_WINDOW_OPACITY");
    d->extentsAtom = x.frameExtentsAtom();
    d->wmStateAtom = x.wmStateAtom();
    if (!d->cached) {
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.connection(), x.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.connection());
    // Events are taken as they come where there is an event loop, so none piles up while nobody asks.
    if (QAbstractEventDispatcher::instance()) {
        d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x.connection()), QSocketNotifier::Read);
        Watch* watch = d.get();
        QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [watch] {
            std::lock_guard lock(watch->mutex);
            if (xcb_connection_has_error(watch->x->connection())) {
                watch->notifier->setEnabled(false); // the display is gone: its socket would wake us for ever
                return;
            }
            watch->takeEvents();
        });
    }
}

X11WindowList::~X11WindowList() = default;

int X11WindowList::reads() const
{
    std::lock_guard lock(d->mutex);
    return d->reads;
}

bool X11WindowList::Watch::changesTheList(const xcb_generic_event_t* event) const
{
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: // moves and resizes, the window manager's synthetic ones too
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
        return true;
    case XCB_PROPERTY_NOTIFY: {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The root's: the stacking list, the clients, the current desktop (which hides windows without
        // telling them).
        if (change->window == x->root())
            return true;
        const xcb_ewmh_connection_t& ewmh = x->ewmh();
        return change->atom == ewmh._NET_WM_STATE || change->atom == wmStateAtom || change->atom == opacityAtom ||
               change->atom == extentsAtom || change->atom == XCB_ATOM_WM_CLASS || change->atom == ewmh._NET_WM_PID;
    }
    default:
        return false; // errors among them: a window gone before its selection arrived is told by the root
    }
}

void X11WindowList::Watch::takeEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(x->connection())) {
        stale = stale || changesTheList(event);
        // The number of a destroyed window may come back for a new one, whose changes must be selected again.
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY)
            selected.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        std::free(event);
    }
}

void X11WindowList::Watch::select(const QList<xcb_window_t>& windows)
{
    const uint32_t watched = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    QSet<xcb_window_t> now;
    for (const xcb_window_t window : windows) {
        now.insert(window);
        if (!selected.contains(window))
            xcb_change_window_attributes(x->connection(), window, XCB_CW_EVENT_MASK, &watched);
    }
    selected = std::move(now);
}

QList<WindowInfo> X11WindowList::Watch::read(const QList<xcb_window_t>& windows)
{
    xcb_connection_t* c = x->connection();
    xcb_ewmh_connection_t& ewmh = x->ewmh();
    QList<WindowListCookies> cookies;
    cookies.reserve(windows.size());
    // Front to back.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const xcb_window_t window = *it;
        cookies.append(WindowListCookies{
            .attributes = xcb_get_window_attributes(c, window),
            .pid = xcb_ewmh_get_wm_pid(&ewmh, window),
            .windowClass = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            .geometry = xcb_get_geometry(c, window),
            .position = xcb_translate_coordinates(c, window, x->root(), 0, 0),
            .extents = xcb_get_property(c, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
            .state = xcb_ewmh_get_wm_state(&ewmh, window),
            .opacity = xcb_get_property(c, 0, window, opacityAtom, XCB_ATOM_CARDINAL, 0, 1),
        });
    }
    QList<WindowInfo> result;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        const WindowListCookies& asked = cookies[i];
        // Every reply is taken, the unneeded ones too, so none is left waiting on the connection.
        const Freed attributes{xcb_get_window_attributes_reply(c, asked.attributes, nullptr)};
        uint32_t pid = 0;
        const bool hasPid = xcb_ewmh_get_wm_pid_reply(&ewmh, asked.pid, &pid, nullptr);
        const Freed windowClass{xcb_get_property_reply(c, asked.windowClass, nullptr)};
        const Freed geometry{xcb_get_geometry_reply(c, asked.geometry, nullptr)};
        const Freed position{xcb_translate_coordinates_reply(c, asked.position, nullptr)};
        const Freed extents{xcb_get_property_reply(c, asked.extents, nullptr)};
        xcb_ewmh_get_atoms_reply_t states{};
        const bool hasStates = xcb_ewmh_get_wm_state_reply(&ewmh, asked.state, &states, nullptr);
        const Freed opacity{xcb_get_property_reply(c, asked.opacity, nullptr)};
        bool hidden = false;
        int layer = 0;
        if (hasStates) {
            for (uint32_t s = 0; s < states.atoms_len; ++s) {
                hidden = hidden || states.atoms[s] == ewmh._NET_WM_STATE_HIDDEN;
                if (states.atoms[s] == ewmh._NET_WM_STATE_ABOVE)
                    layer = kWindowListFloatingLevel;
            }
            xcb_ewmh_get_atoms_reply_wipe(&states);
        }
        // Unmanaged windows (our own panels among them) are no client's window, whoever lists them.
        const bool listed =
            attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
        if (!listed || !geometry || !position || hidden)
            continue; // not shown, or gone meanwhile
        WindowInfo info;
        info.windowId = windows[windows.size() - 1 - i];
        info.ownerPid = hasPid ? qint64(pid) : 0;
        if (const auto names = X11Connection::windowClassOf(windowClass.reply))
            info.ownerName = names->className;
        info.bounds = QRectF(X11Connection::clientFrameOf(*geometry.reply, *position.reply, extents.reply));
        info.layer = layer;
        if (opacity && xcb_get_property_value_length(opacity.reply) == 4)
            info.alpha = double(*static_cast<const uint32_t*>(xcb_get_property_value(opacity.reply))) / 0xffffffffu;
        result.append(info);
    }
    return result;
}

std::optional<QList<WindowInfo>> X11WindowList::onScreenWindows() const
{
    std::lock_guard lock(d->mutex);
    if (!d->x)
        return std::nullopt;
    // The stacking list is the one question a still desktop is asked: its answer comes after every event the
    // server sent before it, so what is stale is known once it is here.
    const auto stacking = d->x->stackingOrder();
    if (d->cached)
        d->takeEvents();
    if (!stacking) {
        d->list.reset();
        return std::nullopt;
    }
    if (d->cached && !d->stale && d->list && d->stacking == stacking)
        return d->list;
    d->stale = false;
    if (d->cached)
        d->select(*stacking);
    d->stacking = stacking;
    d->list = d->read(*stacking);
    ++d->reads;
    return d->list;
}

} // namespace wexora
