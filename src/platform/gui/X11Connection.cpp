#include "platform/gui/X11Connection.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

namespace wexora {

namespace {

// Each modifier with its X mask and the key that holds it down; Control first, as the keys are
// pressed in this order.
struct ModifierKey {
    Qt::KeyboardModifier modifier;
    uint16_t mask;
    quint32 keysym;
};
constexpr ModifierKey kModifierKeys[] = {
    {Qt::ControlModifier, XCB_MOD_MASK_CONTROL, XK_Control_L},
    {Qt::ShiftModifier, XCB_MOD_MASK_SHIFT, XK_Shift_L},
    {Qt::AltModifier, XCB_MOD_MASK_1, XK_Alt_L},
    {Qt::MetaModifier, XCB_MOD_MASK_4, XK_Super_L},
};

} // namespace

bool X11Connection::isX11Session()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

std::unique_ptr<X11Connection> X11Connection::open()
{
    if (!isX11Session()) {
        return nullptr;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, screen));
}

X11Connection::X11Connection(xcb_connection_t* connection, int screen) : m_connection(connection)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    m_root = it.data->root;
    // All the names go out before any answer is awaited: one round trip instead of three for each of the
    // several connections a start opens.
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &m_ewmh);
    const auto intern = [connection](const char* name) {
        return xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    };
    const xcb_intern_atom_cookie_t wmState = intern("WM_STATE");
    const xcb_intern_atom_cookie_t gtkFrameExtents = intern("_GTK_FRAME_EXTENTS");
    xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr);
    m_wmState = atomOf(wmState);
    m_gtkFrameExtents = atomOf(gtkFrameExtents);
    m_symbols = xcb_key_symbols_alloc(connection);
}

X11Connection::~X11Connection()
{
    xcb_key_symbols_free(m_symbols);
    xcb_ewmh_connection_wipe(&m_ewmh);
    xcb_disconnect(m_connection);
}

xcb_atom_t X11Connection::atom(const char* name)
{
    return atomOf(xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name));
}

xcb_atom_t X11Connection::atomOf(xcb_intern_atom_cookie_t cookie)
{
    const Freed reply{xcb_intern_atom_reply(m_connection, cookie, nullptr)};
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<QList<xcb_window_t>> X11Connection::stackingOrder()
{
    // Both asked at once: the order costs no round trip more than the list.
    const xcb_query_tree_cookie_t tree = xcb_query_tree(m_connection, m_root);
    xcb_ewmh_get_windows_reply_t windows;
    if (!xcb_ewmh_get_client_list_stacking_reply(&m_ewmh, xcb_ewmh_get_client_list_stacking(&m_ewmh, 0), &windows,
                                                 nullptr)) {
        xcb_discard_reply(m_connection, tree.sequence);
        return std::nullopt;
    }
    QList<xcb_window_t> result(windows.windows, windows.windows + windows.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&windows);
    const Freed rootTree{xcb_query_tree_reply(m_connection, tree, nullptr)};
    return rootTree ? inServerOrder(result, *rootTree.reply) : result;
}

// The window manager's list names the windows; their order is taken from the server, whose stacking of the root's
// children is what the screen shows. icewm 3.3 writes its list top to bottom, against the bottom-to-top order every
// reader expects, so a window behind the chat counted as in front of it.
QList<xcb_window_t> X11Connection::inServerOrder(const QList<xcb_window_t>& clients, const xcb_query_tree_reply_t& tree)
{
    if (clients.size() < 2)
        return clients;
    QHash<xcb_window_t, int> level;
    auto* reply = const_cast<xcb_query_tree_reply_t*>(&tree);
    const xcb_window_t* children = xcb_query_tree_children(reply);
    for (int i = 0; i < xcb_query_tree_children_length(reply); ++i)
        level.insert(children[i], i);

    QHash<xcb_window_t, xcb_window_t> known;
    {
        std::lock_guard lock(m_framesMutex);
        known = m_frames;
    }
    QHash<xcb_window_t, xcb_window_t> frames;
    QHash<xcb_window_t, int> rank;
    for (const xcb_window_t client : clients) {
        // A frame seen before stands while it is still a child of the root; a reparented client is looked up anew.
        std::optional<xcb_window_t> frame = known.value(client, XCB_NONE);
        if (!level.contains(*frame))
            frame = level.contains(client) ? client : topLevelOf(client);
        if (!frame || !level.contains(*frame))
            return clients; // a window going away meanwhile: the list as written until the next change
        frames.insert(client, *frame);
        rank.insert(client, level.value(*frame));
    }
    {
        std::lock_guard lock(m_framesMutex);
        m_frames = frames;
    }
    QList<xcb_window_t> ordered = clients;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](xcb_window_t a, xcb_window_t b) { return rank.value(a) < rank.value(b); });
    return ordered;
}

std::optional<QList<xcb_window_t>> X11Connection::clientList()
{
    xcb_ewmh_get_windows_reply_t windows;
    if (!xcb_ewmh_get_client_list_reply(&m_ewmh, xcb_ewmh_get_client_list(&m_ewmh, 0), &windows, nullptr)) {
        return std::nullopt;
    }
    QList<xcb_window_t> result(windows.windows, windows.windows + windows.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&windows);
    return result;
}

std::optional<X11Connection::WindowClass> X11Connection::windowClass(xcb_window_t window)
{
    const Freed reply{xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr)};
    return windowClassOf(reply.reply);
}

std::optional<X11Connection::WindowClass> X11Connection::windowClassOf(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) {
        return std::nullopt;
    }
    auto* value = const_cast<xcb_get_property_reply_t*>(reply);
    const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(value)),
                           xcb_get_property_value_length(value));
    // Latin-1 by the book, but clients with Chinese names write UTF-8.
    const auto decode = [](const QByteArray& part) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(part);
        return utf8.hasError() ? QString::fromLatin1(part) : text;
    };
    const QList<QByteArray> parts = bytes.split('\0');
    WindowClass result;
    result.instance = decode(parts.value(0));
    result.className = decode(parts.value(1));
    return result;
}

std::optional<xcb_window_t> X11Connection::topLevelOf(xcb_window_t window)
{
    xcb_window_t current = window;
    for (int depth = 0; depth < 32; ++depth) {
        const Freed tree{xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr)};
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == m_root || tree->parent == XCB_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return std::nullopt;
}

std::optional<qint64> X11Connection::processId(xcb_window_t window)
{
    uint32_t pid = 0;
    if (!xcb_ewmh_get_wm_pid_reply(&m_ewmh, xcb_ewmh_get_wm_pid(&m_ewmh, window), &pid, nullptr)) {
        return std::nullopt;
    }
    return qint64(pid);
}

std::optional<xcb_window_t> X11Connection::activeWindow()
{
    xcb_window_t window = 0;
    if (!xcb_ewmh_get_active_window_reply(&m_ewmh, xcb_ewmh_get_active_window(&m_ewmh, 0), &window, nullptr) ||
        window == 0) {
        return std::nullopt;
    }
    return window;
}

bool X11Connection::isViewable(xcb_window_t window)
{
    const Freed attributes{
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr)};
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Connection::isHidden(xcb_window_t window)
{
    const auto iconicCookie = xcb_get_property(m_connection, 0, window, m_wmState, m_wmState, 0, 1);
    xcb_ewmh_get_atoms_reply_t states;
    bool hidden = false;
    if (xcb_ewmh_get_wm_state_reply(&m_ewmh, xcb_ewmh_get_wm_state(&m_ewmh, window), &states, nullptr)) {
        for (uint32_t i = 0; i < states.atoms_len; ++i) {
            hidden = hidden || states.atoms[i] == m_ewmh._NET_WM_STATE_HIDDEN;
        }
        xcb_ewmh_get_atoms_reply_wipe(&states);
    }
    // ICCCM's WM_STATE: 3 is IconicState.
    constexpr uint32_t kIconicState = 3;
    const Freed iconic{xcb_get_property_reply(m_connection, iconicCookie, nullptr)};
    if (iconic && xcb_get_property_value_length(iconic.reply) >= 4) {
        hidden = hidden || *static_cast<const uint32_t*>(xcb_get_property_value(iconic.reply)) == kIconicState;
    }
    return hidden;
}

std::optional<QRect> X11Connection::clientFrame(xcb_window_t window)
{
    const auto geometryCookie = xcb_get_geometry(m_connection, window);
    const auto translateCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    const auto extentsCookie = xcb_get_property(m_connection, 0, window, m_gtkFrameExtents, XCB_ATOM_CARDINAL, 0, 4);
    const Freed geometry{xcb_get_geometry_reply(m_connection, geometryCookie, nullptr)};
    const Freed translated{xcb_translate_coordinates_reply(m_connection, translateCookie, nullptr)};
    const Freed extents{xcb_get_property_reply(m_connection, extentsCookie, nullptr)};
    if (!geometry || !translated) {
        return std::nullopt;
    }
    return clientFrameOf(*geometry.reply, *translated.reply, extents.reply);
}

QRect X11Connection::clientFrameOf(const xcb_get_geometry_reply_t& geometry,
                                   const xcb_translate_coordinates_reply_t& position,
                                   const xcb_get_property_reply_t* extents)
{
    QRect frame(position.dst_x, position.dst_y, geometry.width, geometry.height);
    // Client-side decorations: the window includes its shadow, which the extents (left, right, top,
    // bottom) measure.
    auto* value = const_cast<xcb_get_property_reply_t*>(extents);
    if (value && xcb_get_property_value_length(value) == 16) {
        const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(value));
        frame.adjust(int(sides[0]), int(sides[2]), -int(sides[1]), -int(sides[3]));
    }
    return frame;
}

std::optional<xcb_window_t> X11Connection::windowOfProcess(qint64 pid)
{
    const auto windows = stackingOrder();
    if (!windows) {
        return std::nullopt;
    }
    for (auto it = windows->crbegin(); it != windows->crend(); ++it) {
        if (processId(*it) == pid && isViewable(*it) && !isHidden(*it)) {
            return *it;
        }
    }
    return std::nullopt;
}

void X11Connection::requestActivation(xcb_window_t window)
{
    // Source indication 2: a pager acting for the user, which window managers obey without the
    // focus-stealing checks an application's own request meets.
    xcb_ewmh_request_change_active_window(&m_ewmh, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_NONE);
    xcb_flush(m_connection);
}

bool X11Connection::hasFocus(xcb_window_t window)
{
    const Freed focus{xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)};
    if (!focus) {
        return false;
    }
    xcb_window_t current = focus->focus;
    for (int depth = 0; depth < 32 && current != XCB_NONE && current != m_root; ++depth) {
        if (current == window) {
            return true;
        }
        const Freed tree{xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr)};
        if (!tree) {
            return false;
        }
        current = tree->parent;
    }
    return false;
}

xcb_keycode_t X11Connection::keycode(quint32 keysym)
{
    std::lock_guard lock(m_mutex);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    if (!codes) {
        return 0;
    }
    const xcb_keycode_t first = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
    std::free(codes);
    return first;
}

std::optional<quint32> X11Connection::keysymOf(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Qt names a letter key by its upper-case character; the key types the lower-case one.
        return quint32(XK_a + (key - Qt::Key_A));
    }
    switch (key) {
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Delete:
        return XK_Delete;
    default:
        return std::nullopt;
    }
}

uint16_t X11Connection::modifierMask(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    for (const ModifierKey& m : kModifierKeys) {
        if (modifiers.testFlag(m.modifier)) {
            mask |= m.mask;
        }
    }
    return mask;
}

Qt::KeyboardModifiers X11Connection::modifiersOf(uint16_t state)
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierKey& m : kModifierKeys) {
        if (state & m.mask) {
            modifiers |= m.modifier;
        }
    }
    return modifiers;
}

QList<quint32> X11Connection::modifierKeysyms(Qt::KeyboardModifiers modifiers)
{
    QList<quint32> keysyms;
    for (const ModifierKey& m : kModifierKeys) {
        if (modifiers.testFlag(m.modifier)) {
            keysyms.append(m.keysym);
        }
    }
    return keysyms;
}

} // namespace wexora
