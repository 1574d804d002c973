#include "platform/gui/X11KeyPoster.h"

#include "platform/gui/X11Connection.h"
#include "platform/gui/X11ReturnHold.h"

#include <cstdlib>
#include <thread>

#include <xcb/xtest.h>

namespace wexora {

X11KeyPoster::X11KeyPoster(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11ReturnHold> hold,
                           std::chrono::milliseconds activationTimeout)
    : m_connection(std::move(connection)), m_hold(std::move(hold)), m_activationTimeout(activationTimeout)
{}

bool X11KeyPoster::postKey(qint64 pid, QKeyCombination keys)
{
    if (!m_connection) {
        return false;
    }
    X11Connection& x = *m_connection;
    const auto keysym = X11Connection::keysymOf(keys.key());
    const xcb_keycode_t key = keysym ? x.keycode(*keysym) : 0;
    if (key == 0) {
        return false;
    }
    QList<xcb_keycode_t> modifiers;
    for (const quint32 modifier : X11Connection::modifierKeysyms(keys.keyboardModifiers())) {
        modifiers.append(x.keycode(modifier));
    }
    if (modifiers.contains(0)) {
        return false;
    }
    const auto window = x.windowOfProcess(pid);
    if (!window) {
        return false;
    }
    // Activate and wait (bounded) until the keyboard focus is in the window.
    const auto deadline = std::chrono::steady_clock::now() + m_activationTimeout;
    bool requested = false;
    while (!(x.activeWindow() == *window && x.hasFocus(*window))) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!requested) {
            x.requestActivation(*window);
            requested = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_hold) {
        m_hold->letThrough(keys.key());
    }
    xcb_connection_t* c = x.connection();
    for (const xcb_keycode_t modifier : modifiers) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it) {
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A round trip, so the server has taken the events before this returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

} // namespace wexora
