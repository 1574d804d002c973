#pragma once

#include "base/EnumNames.h"
#include "chatapps/ConversationSnapshot.h"
#include "overlay/NativeIMApp.h"
#include "platform/AXElement.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace wexora {

class Accessibility;
class Appearance;
class Clock;
class EventLog;
class EventMonitors;
class ShieldSession;
class WindowList;
class Workspace;
class NativeShieldModel;
class NativeShieldPanel;
class NativeShieldRantEntryPanel;
class WexoraCompactPetTileModel;
class ConversationMemory;
struct WexoraFloatingPetContext;

// How far a controller got towards a readable chat; published per client by the coordinator.
enum class NativeProbeState { stopped, searching, noAccess, imHidden, noWindow, noChat, attached };

constexpr std::u16string_view caseName(NativeProbeState value)
{
    switch (value) {
    case NativeProbeState::stopped:
        return u"stopped";
    case NativeProbeState::searching:
        return u"searching";
    case NativeProbeState::noAccess:
        return u"noAccess";
    case NativeProbeState::imHidden:
        return u"imHidden";
    case NativeProbeState::noWindow:
        return u"noWindow";
    case NativeProbeState::noChat:
        return u"noChat";
    case NativeProbeState::attached:
        return u"attached";
    }
    return {};
}

// A chat window as the desktop's own window system sees it (on X11 without the accessibility bus): its frame
// in top-left screen coordinates and whether it is minimised; `frame` none: the window is gone.
struct NativeWindowState {
    std::optional<QRectF> frame;
    bool minimized = false;
    bool operator==(const NativeWindowState&) const = default;
};

// Makes the compact pet tile's panel for a tile model (the pet supplies it; none: no tile).
using CompactPetTilePanelFactory = std::function<std::unique_ptr<QWidget>(WexoraCompactPetTileModel& model)>;

// The desktop layers a controller works through. Null members fall back: the system clock, the shared
// event log, a light appearance; a controller without accessibility or workspace never attaches.
struct NativeShieldControllerLayers {
    std::shared_ptr<Accessibility> accessibility;
    Workspace* workspace = nullptr;
    WindowList* windowList = nullptr;
    EventMonitors* monitors = nullptr;
    const Clock* clock = nullptr;
    EventLog* log = nullptr;
    Appearance* appearance = nullptr;
    CompactPetTilePanelFactory compactPetTilePanel;
    // Puts one of our panels just above a client window (its window number) at a window level; on X11 the
    // overlay helper does it. None: the panel is shown and raised.
    std::function<void(QWidget& panel, quint32 clientWindow, int level)> orderAbove;
    // Called once the shield panel exists, to hand it the desktop's window shapes.
    std::function<void(NativeShieldPanel& panel)> preparePanel;
    // The chat window's state by its window number (NativeWindowWatch on X11), asked by the 8 ms tick and the
    // stacking refresh instead of the accessibility element once the stacking found the window. With it they ask
    // the accessibility layer nothing while the chat is still: the header is read again only after the client
    // reported a change.
    std::function<NativeWindowState(quint32 window)> windowState;
    // Registers the callback the window-state reader calls (main thread) when the window last asked for may have
    // changed. With it the 8 ms tick sleeps while the chat window is still and nothing else is under way, and
    // wakes on the call, on a change the client reports, on a drag and when the panel is shown.
    std::function<void(std::function<void()> changed)> windowStateChanges;
};

// A chat window's state reader and how it tells of changes (see the layers above); made per controller.
struct NativeWindowStateReader {
    std::function<NativeWindowState(quint32 window)> state;
    std::function<void(std::function<void()> changed)> changes;
};

// The per-client half of the native shield overlay: while started it finds the chat client's process, reads
// its visible conversation off the main thread, decides every message through the shield's own rules, lays
// the overlay panel over the message area and keeps it there through moves, drags, minimising, stacking and
// conversation switches. Its owner (the coordinator) starts and stops it; stop is its teardown. Main thread
// only; every timer only calls the named steps below, which tests call directly.
class NativeShieldController : public QObject {
    Q_OBJECT

public:
    // Drag state of the chat window: `settling` waits until `until` (monotonic seconds) for the next read.
    struct WindowDragPhase {
        enum class Kind { idle, moving, settling };
        Kind kind = Kind::idle;
        double until = 0;
        bool operator==(const WindowDragPhase&) const = default;
    };

    // `session` may go away before the controller; everything else given must outlive it.
    NativeShieldController(NativeIMApp app, ShieldSession* session, NativeShieldControllerLayers layers,
                           QObject* parent = nullptr);
    ~NativeShieldController() override;

    NativeIMApp app() const;

    // The owner's callbacks; no-ops until set.
    std::function<void()> onOpenApp;
    std::function<void(NativeIMApp app, const QString& title)> onRant;
    std::function<void()> onManageChats;
    std::function<void()> onConversationChange;
    std::function<void(bool hidden)> onWindowDragVisibilityChange;

    void start();
    void stop();
    // Started while its timers run.
    bool isStarted() const;
    // Whether the 8 ms window tick runs (it sleeps while there is nothing to follow).
    bool windowTickRunning() const;

    NativeProbeState probe() const;
    // A read of the chat window runs on the reader's queue.
    bool isReading() const;
    // Reads still to come after the client's last event.
    bool readsAfterEventPending() const;
    const std::optional<ConversationSnapshot>& lastSnapshot() const;
    const ConversationMemory& memory() const;
    // The chat window's frame, accessibility coordinates (top-left origin).
    std::optional<QRectF> windowFrame() const;
    qint64 pid() const;

    // Written by the owner's mouse monitor.
    bool mouseDownOnWindowChrome() const;
    void setMouseDownOnWindowChrome(bool down);
    void windowDragStarted();
    void windowDragEnded();
    WindowDragPhase windowDragPhase() const;

    // The compact tile beside the chat window; whoever turns it on sets the frame and refreshes stacking.
    bool compactPetVisible() const;
    void setCompactPetVisible(bool visible);
    std::optional<QRectF> compactPetFrame() const;
    void setCompactPetFrame(const QRectF& frame);
    // Orders the compact tile panel out (the owner turned the tile off).
    void hideCompactPet();

    std::optional<WexoraFloatingPetContext> petContext();

    // What the overlay shows; the panels exist once first needed.
    NativeShieldModel& model() const;
    NativeShieldPanel* panel() const;
    NativeShieldRantEntryPanel* rantEntryPanel() const;
    QWidget* compactPetPanel() const;

    // The steps the timers and observers run.
    void readTick();
    void windowTick();
    void refreshStacking();
    void poll();
    void render();
    void autoFoldRevealed();
    bool detectConversationSwitch();
    void confirmConversationSwitch(const QString& title);
    void accessibilityEvent();
    // An event of the client from `source`, named as the accessibility layer names it.
    void accessibilityEvent(const AXElement& source, const QString& notification);
    void spaceDidChange();
    void appDidActivate();
    void appDidHide(qint64 pid);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace wexora
