#pragma once

#include "platform/HotKeys.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace wexora {

class X11Connection;

// Hot keys on X11: a passive grab of the combination on the root window (with and without Caps Lock
// and Num Lock, which X counts as modifiers), watched on a thread of its own; presses run the
// function on the main thread. A combination holding Control and Alt fires with Shift held too. A press
// while this application has the active window is dropped: the keys act on other applications. Make and
// destroy it on the main thread.
class X11HotKeys final : public HotKeys {
public:
    // Status answers of registerHotKey.
    static constexpr int kNoDesktop = -1;  // a Wayland session, or no X display
    static constexpr int kUnknownKey = -2; // the keyboard has no such key
    static constexpr int kTaken = -3;      // another application holds the combination

    X11HotKeys();
    ~X11HotKeys() override;

    int registerHotKey(QKeyCombination keys, std::function<void()> onPress) override;
    void unregisterHotKey(QKeyCombination keys) override;

private:
    void run();
    bool isSelfActive();

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QObject> m_context; // main thread: presses are delivered through it
    std::mutex m_mutex;
    QHash<quint32, std::function<void()>> m_functions; // key code << 16 | X modifier mask
    QHash<quint32, std::function<void()>> m_shifted;   // the Shift forms of Control+Alt combinations
    int m_wakeFd = -1;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace wexora
