#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace wexora {

class Preferences;

// What a window asks for: its first size, its minimum size and the name its frame is kept under.
struct AgencyWindowFrame {
    QSize size;
    QSize minSize;
    QString autosaveName;
};

// The frame shrunk to fit the visible area and pushed inside it, otherwise unmoved.
QRect clampFrame(const QRect& frame, const QRect& visible);
// The main window's earlier default sizes (1180, 872 or 800 wide by 780 high, within a point), which are
// not restored.
bool isLegacyMainWindowSize(double width, double height);
// A frame of the given size centred on the visible area, no larger than it.
QRect centredFrame(const QSize& size, const QRect& visible);

// The visible area of the window's screen, else of the primary screen, else 1420 × 900 at the origin.
QRect visibleFrameFor(const QWidget* window);

// The window manager's decorations around a window (title bar and borders), as it reports them for a framed
// window; for one not framed yet, the last ones seen on any window of ours (none before the first).
QMargins frameExtentsFor(const QWidget* window);
// A window's own area whose whole frame (the area plus `extents`) is shrunk to fit the visible area and pushed
// inside it, otherwise unmoved: the title bar stays on screen.
QRect clampWindow(const QRect& window, const QMargins& extents, const QRect& visible);
// A window's own area of the given size whose whole frame is centred on the visible area, the frame no larger
// than that area.
QRect centredWindow(const QSize& size, const QMargins& extents, const QRect& visible);
// Once the window manager has framed the window, `place` places it again when the extents it reports differ
// from `used`, the ones it was placed with (the first window of a run is placed before any are known).
void fitFrameOnceFramed(QWidget& window, const QMargins& used, std::function<QRect(const QMargins&)> place);

// Window frames live in the preferences under their autosave name as {"x", "y", "width", "height"}
// (integers, top-left origin, the window's own area without the desktop's decorations).
std::optional<QRect> savedFrame(const Preferences& preferences, const QString& name);
void saveFrame(Preferences& preferences, const QString& name, const QRect& frame);

} // namespace wexora

namespace wexora {

// Places the main window: minimum 720 × 560; a kept frame is restored clamped to the visible area unless it
// has one of the legacy sizes; otherwise 1420 × 900 (no larger than the visible area) centred. Later moves
// and resizes are kept under `name`. The window manager's frame counts: `extents` is what it adds around the
// window, and when the window, once framed, turns out to have other ones it is placed again with those.
void applyMainWindowChrome(QWidget& window, Preferences& preferences, const QString& name, const QRect& visible,
                           const QMargins& extents = {});

// Places a secondary window: its requested size (1420 × 900 without a request); with a request also its
// minimum size and a kept frame clamped to the visible area, else the requested size centred; the frame's
// extents count as for the main window.
void placeAgencyWindow(QWidget& window, Preferences& preferences, const std::optional<AgencyWindowFrame>& request,
                       const QRect& visible, const QMargins& extents = {});

} // namespace wexora
