#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>
#include <utility>

namespace wexora {

class Preferences;

// Where the menu sits relative to the pet.
enum class WexoraFloatingPetMenuPlacement { belowPet, abovePet };

// The floating pet's panel geometry. Panel coordinates have their origin at the panel's top-left corner, y
// down; screen coordinates have it at the bottom left, y up. The panel keeps its full size, menu open or not.
namespace petgeometry {
inline constexpr double kPanelWidth = 268;
inline constexpr double kPanelHeight = 390;
inline constexpr double kMargin = 8;
QRectF petRect(WexoraFloatingPetMenuPlacement placement);
QRectF menuRect(WexoraFloatingPetMenuPlacement placement);
// The screen point of the pet rect's bottom-left corner, from the panel's screen origin, and back.
QPointF petOriginFromPanel(QPointF panelOrigin, WexoraFloatingPetMenuPlacement placement);
QPointF panelOriginFromPet(QPointF petOrigin, WexoraFloatingPetMenuPlacement placement);
} // namespace petgeometry

// A spot beside the chat (right, above, below, left), else the top-right corner of the visible frame.
QPointF defaultPanelOrigin(const std::optional<QRectF>& conversationFrame, const QRectF& visibleFrame);
// Keeps the pet at `petOrigin` and puts the menu below it when that fits 8 points inside the visible frame,
// else above, else on the side with more visible area (a tie goes below).
std::pair<WexoraFloatingPetMenuPlacement, QPointF> panelLayout(QPointF petOrigin, const QRectF& visibleFrame);
// Keeps the panel 8 points inside the visible frame; with too little room the lower bound wins. A position
// that is not a number goes to the lower bound too.
QPointF clampPanelOrigin(QPointF origin, const QRectF& visibleFrame);
// The index of the screen (by visible frame) that shows most of a frame; `mainIndex` without a frame or
// screens. An earlier screen wins a tie.
int screenForFrame(const std::optional<QRectF>& frame, const QList<QRectF>& visibleFrames, int mainIndex = 0);

// The pet origin kept in the preferences across runs, under three generations of keys.
class WexoraFloatingPetPositionStore {
public:
    static inline const QString kXKey = QStringLiteral("shield.floatingPet.bustPetOrigin.x");
    static inline const QString kYKey = QStringLiteral("shield.floatingPet.bustPetOrigin.y");
    static inline const QString kVersionKey = QStringLiteral("shield.floatingPet.position.version");
    static inline const QString kPreviousXKey = QStringLiteral("shield.floatingPet.petOrigin.x");
    static inline const QString kPreviousYKey = QStringLiteral("shield.floatingPet.petOrigin.y");
    static inline const QString kOldestXKey = QStringLiteral("shield.floatingPet.origin.x");
    static inline const QString kOldestYKey = QStringLiteral("shield.floatingPet.origin.y");
    static constexpr int kVersion = 3;

    explicit WexoraFloatingPetPositionStore(Preferences& defaults) : m_defaults(defaults) {}

    // The stored pet origin; an older generation is moved to the current keys on the way.
    std::optional<QPointF> load() const;
    void save(QPointF petOrigin) const;

private:
    Preferences& m_defaults;
};

} // namespace wexora
