#pragma once

#include <QtCore/QHash>
#include <QtCore/QKeyCombination>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

struct _XCBKeySymbols;

namespace wexora {

// Owns one xcb reply: xcb hands replies over malloc-allocated.
template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// One connection to the X display with what the desktop layers ask of it: the window manager's
// window list (EWMH), window geometry, activation and key codes. Safe to use from several threads.
// There is none on a Wayland session (its windows are not X windows) or without an X display.
class X11Connection {
public:
    // Whether this session's desktop is an X11 one this process can reach.
    static bool isX11Session();
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    xcb_ewmh_connection_t& ewmh() { return m_ewmh; }
    xcb_atom_t atom(const char* name);
    // Interned when the connection opened.
    xcb_atom_t wmStateAtom() const { return m_wmState; }
    xcb_atom_t frameExtentsAtom() const { return m_gtkFrameExtents; }

    // The managed windows, bottom to top as the X server stacks their frames; none without a window manager that
    // lists them.
    std::optional<QList<xcb_window_t>> stackingOrder();
    // The managed windows in the order they were mapped; none without a window manager that lists them.
    std::optional<QList<xcb_window_t>> clientList();
    // The two parts of WM_CLASS (instance, class); none when the window sets none.
    struct WindowClass {
        QString instance;
        QString className;
    };
    std::optional<WindowClass> windowClass(xcb_window_t window);
    // The same from a WM_CLASS reply already at hand; none for a missing or malformed one.
    static std::optional<WindowClass> windowClassOf(const xcb_get_property_reply_t* reply);
    // The window's ancestor that is a child of the root (the window manager's frame of a managed window).
    std::optional<xcb_window_t> topLevelOf(xcb_window_t window);
    std::optional<qint64> processId(xcb_window_t window);
    std::optional<xcb_window_t> activeWindow();
    // The window's area in root coordinates, without the shadows a client draws around itself.
    std::optional<QRect> clientFrame(xcb_window_t window);
    // The same from the replies at hand: the window's geometry, its origin translated to the root, and its
    // _GTK_FRAME_EXTENTS (may be null).
    static QRect clientFrameOf(const xcb_get_geometry_reply_t& geometry,
                               const xcb_translate_coordinates_reply_t& position,
                               const xcb_get_property_reply_t* extents);
    bool isViewable(xcb_window_t window);
    // Minimised or hidden: _NET_WM_STATE_HIDDEN, or WM_STATE iconic.
    bool isHidden(xcb_window_t window);
    // The top-level window of a process that is on screen, topmost first.
    std::optional<xcb_window_t> windowOfProcess(qint64 pid);
    // Asks the window manager to activate the window (as a user's pager would).
    void requestActivation(xcb_window_t window);
    // Whether the keyboard focus is in the window or one of its children.
    bool hasFocus(xcb_window_t window);

    // The key code that types a key symbol; 0 when the keyboard has none.
    xcb_keycode_t keycode(quint32 keysym);

    // Qt's keys and modifiers in X's terms: the layers translate here and nowhere else.
    // The key symbol of a key the layers type or grab (letters, Return, keypad Enter, Escape,
    // Backspace, Delete); none for the others.
    static std::optional<quint32> keysymOf(Qt::Key key);
    // The X modifier mask of Shift, Control, Alt (Mod1) and Meta (Mod4, the Super key); Qt's keypad
    // and group-switch modifiers have no X mask and are left out.
    static uint16_t modifierMask(Qt::KeyboardModifiers modifiers);
    // The modifiers held in an event's state; Caps Lock, Num Lock and the other masks are left out.
    static Qt::KeyboardModifiers modifiersOf(uint16_t state);
    // The key symbols of the (left) keys that hold `modifiers` down when typing, Control first.
    static QList<quint32> modifierKeysyms(Qt::KeyboardModifiers modifiers);

private:
    xcb_atom_t atomOf(xcb_intern_atom_cookie_t cookie);
    X11Connection(xcb_connection_t* connection, int screen);
    QList<xcb_window_t> inServerOrder(const QList<xcb_window_t>& clients, const xcb_query_tree_reply_t& tree);

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_ewmh_connection_t m_ewmh{};
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_gtkFrameExtents = XCB_ATOM_NONE;
    std::mutex m_mutex; // the key symbol table is not thread-safe
    _XCBKeySymbols* m_symbols = nullptr;
    std::mutex m_framesMutex;
    QHash<xcb_window_t, xcb_window_t> m_frames; // a listed client's child of the root, as last found
};

} // namespace wexora
