#pragma once

#include "platform/HotKeys.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace wexora {

class X11Connection;

// Hot keys on X11: a passive grab of the combination on the root window (with and without Caps Lock
// and Num Lock, which X counts as modifiers), watched on a thread of its own; presses run the
// function on the main thread. A combination holding Control and Alt fires with Shift held too. A held
// key's auto-repeat fires nothing: the server repeats a key as a release and a press with the same time
// (or, for a client that asked for detectable repeat, as presses without a release), and both are told
// apart from a new press. A combination for other applications is dropped while this application has the
// active window. Make and destroy it on the main thread.
class X11HotKeys final : public HotKeys {
public:
    // Status answers of registerHotKey.
    static constexpr int kNoDesktop = -1;  // a Wayland session, or no X display
    static constexpr int kUnknownKey = -2; // the keyboard has no such key
    static constexpr int kTaken = -3;      // another application holds the combination

    X11HotKeys();
    ~X11HotKeys() override;

    using HotKeys::registerHotKey;
    int registerHotKey(QKeyCombination keys, std::function<void()> onPress, HotKeyReach reach) override;
    void unregisterHotKey(QKeyCombination keys) override;

    // Auto-repeated presses of held combinations left alone so far (tests wait on it).
    int repeatsIgnored() const { return m_repeatsIgnored.load(); }

private:
    struct Registered {
        std::function<void()> onPress;
        HotKeyReach reach = HotKeyReach::anyWindow;
    };
    void run();
    bool isSelfActive();
    // Whether this press of a key only repeats one still held (thread of the watch).
    bool isRepeat(quint8 code, quint32 time, bool press);

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QObject> m_context; // main thread: presses are delivered through it
    std::mutex m_mutex;
    QHash<quint32, Registered> m_functions; // key code << 16 | X modifier mask
    QHash<quint32, Registered> m_shifted;   // the Shift forms of Control+Alt combinations
    // Thread of the watch: keys pressed and not released, and the time of each key's last release.
    QSet<quint8> m_down;
    QHash<quint8, quint32> m_releasedAt;
    std::atomic<int> m_repeatsIgnored = 0;
    int m_wakeFd = -1;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace wexora
