#pragma once

#include <QRect>
#include <QSize>
#include <QString>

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

// Window frames live in the preferences under their autosave name as {"x", "y", "width", "height"}
// (integers, top-left origin, the window's own area without the desktop's decorations).
std::optional<QRect> savedFrame(const Preferences& preferences, const QString& name);
void saveFrame(Preferences& preferences, const QString& name, const QRect& frame);

} // namespace wexora

namespace wexora {

// Places the main window: minimum 720 × 560; a kept frame is restored clamped to the visible area unless it
// has one of the legacy sizes; otherwise 1420 × 900 (no larger than the visible area) centred. Later moves
// and resizes are kept under `name`.
void applyMainWindowChrome(QWidget& window, Preferences& preferences, const QString& name, const QRect& visible);

// Places a secondary window: its requested size (1420 × 900 without a request); with a request also its
// minimum size and a kept frame clamped to the visible area, else the requested size centred.
void placeAgencyWindow(QWidget& window, Preferences& preferences, const std::optional<AgencyWindowFrame>& request,
                       const QRect& visible);

} // namespace wexora
