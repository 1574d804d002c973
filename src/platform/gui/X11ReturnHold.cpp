#include "platform/gui/X11ReturnHold.h"

#include "base/EventLog.h"
#include "platform/TapDecisionThread.h"
#include "platform/gui/X11Connection.h"

#include <xcb/xinput.h>

#include <cstdlib>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace wexora {

namespace {

constexpr auto kLetThroughWindow = std::chrono::seconds(1);

} // namespace

X11ReturnHold::X11ReturnHold(std::chrono::milliseconds timeout, EventLog* log) : m_timeout(timeout), m_log(log) {}

X11ReturnHold::~X11ReturnHold()
{
    stop();
}

bool X11ReturnHold::start(Callback callback)
{
    if (m_thread.joinable()) {
        return true;
    }
    m_x = X11Connection::open();
    if (!m_x) {
        return false;
    }
    for (const Qt::Key key : kHeldKeys) {
        if (const xcb_keycode_t code = m_x->keycode(*X11Connection::keysymOf(key)); code != 0) {
            m_heldKeys.insert(code, key);
        }
    }
    watchTyping();
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_decisions = std::make_unique<TapDecisionThread>(QStringLiteral("sendGuardTap"), m_timeout, std::move(callback));
    // New top-levels of the watched client show in the window manager's client list.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_x->connection(), m_x->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x->connection());
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    wake();
    return true;
}

void X11ReturnHold::watchTyping()
{
    // Raw key presses reach the root's selection whoever has the focus or a grab; without XInput 2 a held key
    // simply carries no typing time.
    xcb_connection_t* c = m_x->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool usable = extension && extension->present && version && version->major_version >= 2;
    std::free(version);
    if (!usable)
        return;
    m_xinputOpcode = extension->major_opcode;
    if (xcb_get_modifier_mapping_reply_t* mapping =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(mapping); ++i) {
            if (codes[i] != 0)
                m_modifierKeys.insert(codes[i]);
        }
        std::free(mapping);
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(c, m_x->root(), 1, &selection.head);
}

void X11ReturnHold::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    m_stopping = true;
    wake();
    m_thread.join();
    m_decisions.reset();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_x.reset();
    m_grabbedCount = 0;
}

void X11ReturnHold::watch(std::optional<qint64> pid)
{
    {
        std::lock_guard lock(m_mutex);
        m_watched = pid;
    }
    wake();
}

void X11ReturnHold::letThrough(Qt::Key key)
{
    std::lock_guard lock(m_mutex);
    m_letThrough.insert(key, std::chrono::steady_clock::now() + kLetThroughWindow);
}

int X11ReturnHold::grabbedWindows() const
{
    return m_grabbedCount.load();
}

std::chrono::nanoseconds X11ReturnHold::lastDecisionTime() const
{
    return std::chrono::nanoseconds(m_lastDecisionNs.load());
}

void X11ReturnHold::wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
    }
}

void X11ReturnHold::updateGrabs()
{
    std::optional<qint64> pid;
    {
        std::lock_guard lock(m_mutex);
        pid = m_watched;
    }
    xcb_connection_t* c = m_x->connection();
    QList<quint32> wanted;
    if (pid) {
        if (const auto windows = m_x->stackingOrder()) {
            for (const xcb_window_t window : *windows) {
                if (m_x->processId(window) == *pid) {
                    wanted.append(window);
                }
            }
        }
    }
    for (const quint32 window : std::as_const(m_grabbed)) {
        if (!wanted.contains(window)) {
            for (auto it = m_heldKeys.cbegin(); it != m_heldKeys.cend(); ++it) {
                xcb_ungrab_key(c, it.key(), window, XCB_MOD_MASK_ANY);
            }
        }
    }
    QList<quint32> grabbed;
    // A grab ends with its window, and a client restarted at once may show its window under the old number:
    // what was grabbed for another process is grabbed again.
    const bool sameProcess = pid && *pid == m_grabbedPid;
    for (const quint32 window : std::as_const(wanted)) {
        if (sameProcess && m_grabbed.contains(window)) {
            grabbed.append(window);
            continue;
        }
        bool ok = true;
        for (auto it = m_heldKeys.cbegin(); it != m_heldKeys.cend(); ++it) {
            // Keyboard frozen at each press until we allow events; the pointer runs on.
            const auto cookie =
                xcb_grab_key_checked(c, 0, window, XCB_MOD_MASK_ANY, it.key(), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                ok = false; // another client holds the key on this window (BadAccess)
                std::free(error);
            }
        }
        if (ok) {
            grabbed.append(window);
        }
    }
    m_grabbed = grabbed;
    m_grabbedPid = pid.value_or(0);
    m_grabbedCount = int(grabbed.size());
    updateButtonGrab(wanted);
    xcb_flush(c);
}

void X11ReturnHold::updateButtonGrab(const QList<quint32>& windows)
{
    // The window manager holds the left button on the windows it frames (click to focus), so the button is
    // grabbed on the root: the server offers a press to the root's grab first, and a replayed press goes on to
    // the window manager's grab and the client as if never held. Presses outside the client's frames are
    // replayed at once, without a decision.
    xcb_connection_t* c = m_x->connection();
    QList<quint32> frames;
    for (const quint32 window : windows) {
        xcb_window_t current = window;
        while (true) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
            if (!tree)
                break;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == XCB_NONE || parent == m_x->root())
                break;
            current = parent;
        }
        frames.append(current);
    }
    m_heldFrames = frames;
    const bool wanted = !frames.isEmpty();
    if (wanted == m_buttonGrabbed)
        return;
    if (!wanted) {
        xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, m_x->root(), XCB_MOD_MASK_ANY);
        m_buttonGrabbed = false;
        return;
    }
    // The pointer is frozen at each left press until we allow events; the keyboard runs on.
    const auto cookie = xcb_grab_button_checked(
        c, 0, m_x->root(), XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_SYNC,
        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_1, XCB_MOD_MASK_ANY);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        std::free(error); // another client holds the button on the root: clicks are not held
        return;
    }
    m_buttonGrabbed = true;
}

void X11ReturnHold::handlePress(const void* raw)
{
    const auto* event = static_cast<const xcb_key_press_event_t*>(raw);
    const auto started = std::chrono::steady_clock::now();
    xcb_connection_t* c = m_x->connection();
    const Qt::Key key = m_heldKeys.value(event->detail, Qt::Key_unknown);
    bool swallow = false;
    bool posted = false;
    std::optional<qint64> pid;
    {
        std::lock_guard lock(m_mutex);
        pid = m_watched;
        const auto until = m_letThrough.find(key);
        if (until != m_letThrough.end()) {
            posted = started <= *until;
            m_letThrough.erase(until);
        }
    }
    if (key != Qt::Key_unknown && pid && !posted) {
        const quint32 focusAtPress = focusWindow();
        const auto decided = m_decisions->decide(
            {.key = key, .modifiers = X11Connection::modifiersOf(event->state), .pid = *pid, .typedAt = m_typedAt});
        if (!decided && m_log) {
            m_log->log(QStringLiteral("native"), QStringLiteral("heldKeyTimedOut"),
                       {.level = LogLevel::warn, .fields = {{QStringLiteral("key"), QString::number(int(key), 16)}}});
        }
        swallow = decided.value_or(false);
        // The server replays into the focus of the moment: after a switch that would be another window. The
        // switch may also come before this thread even reads the press (a busy machine): the press was grabbed
        // on the window that had the focus then, so a focus outside it has moved too.
        if (!swallow && (focusWindow() != focusAtPress || !isWithin(focusAtPress, event->event))) {
            swallow = true;
            if (m_log) {
                m_log->log(QStringLiteral("native"), QStringLiteral("heldKeyDropped"),
                           {.level = LogLevel::warn,
                            .fields = {{QStringLiteral("key"), QString::number(int(key), 16)},
                                       {QStringLiteral("reason"), QStringLiteral("focusMoved")}}});
            }
        }
    }
    xcb_allow_events(c, swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, event->time);
    xcb_flush(c);
    m_lastDecisionNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
}

quint32 X11ReturnHold::focusWindow()
{
    xcb_connection_t* c = m_x->connection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply)
        return XCB_NONE;
    const quint32 focus = reply->focus;
    std::free(reply);
    return focus;
}

bool X11ReturnHold::isWithin(quint32 window, quint32 ancestor)
{
    // No focus window, or the focus following the pointer (PointerRoot, 1): nothing to compare.
    constexpr quint32 pointerRoot = 1;
    if (window == XCB_NONE || window == pointerRoot || window == ancestor)
        return true;
    xcb_connection_t* c = m_x->connection();
    xcb_window_t current = window;
    while (current != XCB_NONE && current != m_x->root()) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
        if (!tree)
            return false;
        current = tree->parent;
        std::free(tree);
        if (current == ancestor)
            return true;
    }
    return false;
}

void X11ReturnHold::handleButtonPress(const void* raw)
{
    const auto* event = static_cast<const xcb_button_press_event_t*>(raw);
    const auto started = std::chrono::steady_clock::now();
    xcb_connection_t* c = m_x->connection();
    std::optional<qint64> pid;
    {
        std::lock_guard lock(m_mutex);
        pid = m_watched;
    }
    bool swallow = false;
    if (pid && m_heldFrames.contains(event->child)) {
        EventTap::KeyEvent click{.key = Qt::Key_unknown,
                                 .modifiers = X11Connection::modifiersOf(event->state),
                                 .pid = *pid,
                                 .leftButton = QPointF(event->root_x, event->root_y)};
        swallow = m_decisions->decide(click).value_or(false);
    }
    // Swallowed: the grab stays ours until the button goes up, so the release never reaches the client either.
    xcb_allow_events(c, swallow ? XCB_ALLOW_ASYNC_POINTER : XCB_ALLOW_REPLAY_POINTER, event->time);
    xcb_flush(c);
    m_lastDecisionNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
}

void X11ReturnHold::run()
{
    xcb_connection_t* c = m_x->connection();
    const xcb_atom_t clientList = m_x->ewmh()._NET_CLIENT_LIST;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (!m_stopping) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_GE_GENERIC && m_xinputOpcode != 0) {
                const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (generic->extension == m_xinputOpcode && generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                    const auto code = quint8(reinterpret_cast<xcb_input_raw_key_press_event_t*>(event)->detail);
                    if (!m_heldKeys.contains(code) && !m_modifierKeys.contains(code))
                        m_typedAt = std::chrono::steady_clock::now();
                }
            } else if (type == XCB_KEY_PRESS) {
                handlePress(event);
            } else if (type == XCB_BUTTON_PRESS) {
                handleButtonPress(event);
            } else if (type == XCB_PROPERTY_NOTIFY &&
                       reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == clientList) {
                updateGrabs();
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            break;
        }
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            (void)::read(m_wakeFd, &count, sizeof count);
            if (!m_stopping) {
                updateGrabs();
            }
        }
    }
    for (const quint32 window : std::as_const(m_grabbed)) {
        xcb_ungrab_key(c, XCB_GRAB_ANY, window, XCB_MOD_MASK_ANY);
    }
    if (m_buttonGrabbed) {
        xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, m_x->root(), XCB_MOD_MASK_ANY);
        m_buttonGrabbed = false;
    }
    m_heldFrames.clear();
    m_grabbed.clear();
    xcb_flush(c);
}

} // namespace wexora
