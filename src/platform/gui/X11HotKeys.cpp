#include "platform/gui/X11HotKeys.h"

#include "platform/gui/X11Connection.h"

#include <QtCore/QObject>

#include <array>
#include <cstdlib>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace wexora {

namespace {

// Caps Lock and Num Lock (usually Mod2) do not change a combination.
constexpr uint16_t kIgnoredMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kRelevantMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

quint32 keyOf(xcb_keycode_t code, uint16_t mask)
{
    return (quint32(code) << 16) | (mask & kRelevantMask);
}

// Combinations of Control and Alt also fire with Shift held: the keys they stand for look at those two
// modifiers only.
bool alsoWithShift(uint16_t mask)
{
    constexpr uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    return (mask & controlAlt) == controlAlt && !(mask & XCB_MOD_MASK_SHIFT);
}

} // namespace

X11HotKeys::X11HotKeys() : m_x(X11Connection::open()), m_context(std::make_unique<QObject>())
{
    if (!m_x) {
        return;
    }
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

X11HotKeys::~X11HotKeys()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        const uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
        ::close(m_wakeFd);
    }
}

int X11HotKeys::registerHotKey(QKeyCombination keys, std::function<void()> onPress, HotKeyReach reach)
{
    if (!m_x) {
        return kNoDesktop;
    }
    const auto keysym = X11Connection::keysymOf(keys.key());
    const xcb_keycode_t code = keysym ? m_x->keycode(*keysym) : 0;
    if (code == 0) {
        return kUnknownKey;
    }
    const uint16_t mask = X11Connection::modifierMask(keys.keyboardModifiers());
    xcb_connection_t* c = m_x->connection();
    // Every form goes out before any answer is awaited: one round trip instead of one a form.
    std::array<xcb_void_cookie_t, std::size(kIgnoredMasks)> cookies{};
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        cookies[i] = xcb_grab_key_checked(c, 1, m_x->root(), mask | kIgnoredMasks[i], code, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    }
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        for (const uint16_t ignored : kIgnoredMasks) {
            xcb_ungrab_key(c, code, m_x->root(), mask | ignored);
        }
        xcb_flush(c);
        return kTaken;
    }
    if (alsoWithShift(mask)) {
        // Best effort: without the Shift form the combination still works as registered.
        for (const uint16_t ignored : kIgnoredMasks) {
            xcb_grab_key(c, 1, m_x->root(), mask | XCB_MOD_MASK_SHIFT | ignored, code, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        }
        xcb_flush(c);
    }
    std::lock_guard lock(m_mutex);
    m_functions.insert(keyOf(code, mask), {onPress, reach});
    if (alsoWithShift(mask)) {
        m_shifted.insert(keyOf(code, mask | XCB_MOD_MASK_SHIFT), {std::move(onPress), reach});
    }
    return 0;
}

void X11HotKeys::unregisterHotKey(QKeyCombination keys)
{
    if (!m_x) {
        return;
    }
    const auto keysym = X11Connection::keysymOf(keys.key());
    const xcb_keycode_t code = keysym ? m_x->keycode(*keysym) : 0;
    if (code == 0) {
        return;
    }
    const uint16_t mask = X11Connection::modifierMask(keys.keyboardModifiers());
    bool ungrabShifted = false;
    bool ungrab = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_functions.remove(keyOf(code, mask)) == 0) {
            return;
        }
        ungrab = !m_shifted.contains(keyOf(code, mask)); // still the Shift form of another combination
        const quint32 shifted = keyOf(code, mask | XCB_MOD_MASK_SHIFT);
        // The Shift form stays grabbed while it is registered in its own right.
        ungrabShifted = m_shifted.remove(shifted) > 0 && !m_functions.contains(shifted);
    }
    for (const uint16_t ignored : kIgnoredMasks) {
        if (ungrab) {
            xcb_ungrab_key(m_x->connection(), code, m_x->root(), mask | ignored);
        }
        if (ungrabShifted) {
            xcb_ungrab_key(m_x->connection(), code, m_x->root(), mask | XCB_MOD_MASK_SHIFT | ignored);
        }
    }
    xcb_flush(m_x->connection());
}

bool X11HotKeys::isRepeat(quint8 code, quint32 time, bool press)
{
    if (!press) {
        m_down.remove(code);
        m_releasedAt.insert(code, time);
        return false;
    }
    // Detectable repeat: pressed again while still down. Plain repeat: released and pressed in the same moment.
    const auto released = m_releasedAt.constFind(code);
    const bool repeat = m_down.contains(code) || (released != m_releasedAt.cend() && *released == time);
    m_down.insert(code);
    return repeat;
}

bool X11HotKeys::isSelfActive()
{
    const auto window = m_x->activeWindow();
    return window && m_x->processId(*window) == qint64(::getpid());
}

void X11HotKeys::run()
{
    xcb_connection_t* c = m_x->connection();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                isRepeat(release->detail, release->time, false);
            } else if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                Registered registered;
                {
                    std::lock_guard lock(m_mutex);
                    const quint32 key = keyOf(press->detail, press->state);
                    registered = m_functions.value(key, m_shifted.value(key));
                }
                if (isRepeat(press->detail, press->time, true)) {
                    ++m_repeatsIgnored;
                } else if (registered.onPress && (registered.reach == HotKeyReach::anyWindow || !isSelfActive())) {
                    QMetaObject::invokeMethod(m_context.get(), registered.onPress, Qt::QueuedConnection);
                }
            }
            std::free(event);
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        if (xcb_connection_has_error(c)) {
            return;
        }
        (void)::poll(fds, 2, -1);
    }
}

} // namespace wexora
