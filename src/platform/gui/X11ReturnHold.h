#pragma once

#include "platform/EventTap.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace wexora {

class EventLog;
class TapDecisionThread;
class X11Connection;

// The event tap on X11: a synchronous passive grab of Return, keypad Enter and Escape (any
// modifiers) on the watched client's top-level windows. The X server freezes the keyboard at each
// such press and hands it to the tap thread; the decision swallows it (AsyncKeyboard) or replays it
// to the client as if never grabbed (ReplayKeyboard). The whole keyboard waits meanwhile, so a
// decision not made within the time-out replays the key. Keys this process posts itself are let
// through once (letThrough). The left button is held the same way while a client is watched (a
// synchronous button grab on the root, since the window manager grabs it on the windows it frames, then
// ReplayPointer or AsyncPointer): a press inside the client's frames is decided before the client sees
// it, any other press is replayed at once; a replayed press reaches the client unchanged, so drags and
// double-clicks keep working. A replayed key goes to whichever window has the focus then, so a key that
// passes after the user moved the focus elsewhere while it was held is dropped instead: it was meant for the
// window it was held in, and the draft there stays unsent. Grabs
// follow the client's windows as it opens new ones. Nothing is held on a Wayland session or without an
// X display: start answers false. Every other key's press is seen as a raw XInput 2 event, so a held key
// carries when the user last typed (see KeyEvent::typedAt).
class X11ReturnHold final : public EventTap {
public:
    // `log` (may be null) hears of keys dropped because the focus moved while they were held.
    explicit X11ReturnHold(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
                           EventLog* log = nullptr);
    ~X11ReturnHold() override;

    // The next press of this key reaches the client without a decision (within a second).
    void letThrough(Qt::Key key);
    // Windows grabbed now (for tests: grabs follow watch() on the tap thread).
    int grabbedWindows() const;
    // Time from a press reaching the tap to its release, swallowed or replayed, of the last decision.
    std::chrono::nanoseconds lastDecisionTime() const;

    bool start(Callback callback) override;
    void stop() override;
    void watch(std::optional<qint64> pid) override;

private:
    void run();
    void wake();
    void updateGrabs();
    void handlePress(const void* event);
    quint32 focusWindow();
    bool isWithin(quint32 window, quint32 ancestor);
    void handleButtonPress(const void* event);
    void updateButtonGrab(const QList<quint32>& windows);
    void watchTyping();

    const std::chrono::milliseconds m_timeout;
    EventLog* const m_log;
    std::unique_ptr<X11Connection> m_x; // the tap thread's own connection
    std::unique_ptr<TapDecisionThread> m_decisions;
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping = false;

    mutable std::mutex m_mutex;
    std::optional<qint64> m_watched;
    QHash<Qt::Key, std::chrono::steady_clock::time_point> m_letThrough; // key → until when
    QList<quint32> m_grabbed;                                           // tap thread only, count mirrored below
    qint64 m_grabbedPid = 0;                                            // tap thread only: whose windows those are
    std::atomic<int> m_grabbedCount = 0;
    std::atomic<qint64> m_lastDecisionNs = 0;
    QHash<quint8, Qt::Key> m_heldKeys; // X key code → held key; tap thread only
    QList<quint32> m_heldFrames;       // the root's children holding the watched windows; tap thread only
    bool m_buttonGrabbed = false;      // tap thread only
    quint8 m_xinputOpcode = 0;         // 0: no raw key events on this server
    QSet<quint8> m_modifierKeys;       // key codes of the modifiers, which type nothing
    std::optional<std::chrono::steady_clock::time_point> m_typedAt; // tap thread only
};

} // namespace wexora
