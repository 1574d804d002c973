#pragma once

#include "platform/Keys.h"

#include <QtCore/QPointF>
#include <QtCore/QtGlobal>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace wexora {

// Holds the user's send keys and left-button presses before the chat client sees them: each watched press
// waits on the
// tap's own thread until the callback decides whether it goes on to the client or is swallowed. A
// decision not made within the tap's time-out lets the press through, as the platform's tap does when
// a callback is too slow. Releases that belong to a swallowed press are swallowed with it.
class EventTap {
public:
    // The keys held; Qt::Key_Enter is the keypad's Enter, as Qt names it.
    static constexpr std::array<Qt::Key, 3> kHeldKeys = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};

    struct KeyEvent {
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers; // Shift, Control (kCommandModifier), Alt and Meta held
        qint64 pid = 0;                  // the client the key was aimed at
        // A left-button press at this screen point (top-left origin) instead of a key; key is Key_unknown then.
        // Its release goes with it: swallowed when the press was.
        std::optional<QPointF> leftButton;
        // When the last other key (not a modifier, not a held key) went down before this press, where the tap can
        // tell: an input method may not have announced the composition that key began yet.
        std::optional<std::chrono::steady_clock::time_point> typedAt;
        // Hands the decision to the held press while the callback still runs, before it changes anything on the
        // strength of it: true when the press goes that way, false when it already went on at the tap's time-out
        // (the answer is too late and must change nothing). Unset: the tap takes the callback's return in time.
        std::function<bool(bool swallow)> answer;
    };
    // Runs on the tap thread while the key waits; true swallows it.
    using Callback = std::function<bool(const KeyEvent& event)>;

    virtual ~EventTap() = default;
    // Starts the tap thread and returns once the tap runs or could not be made (false: no tap).
    virtual bool start(Callback callback) = 0;
    // Stops the tap; returns once its thread has ended.
    virtual void stop() = 0;
    // The client whose keys are held (none: no client). Keys aimed at other applications pass untouched.
    virtual void watch(std::optional<qint64> pid) = 0;
};

} // namespace wexora
