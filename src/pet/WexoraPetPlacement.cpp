#include "pet/WexoraPetPlacement.h"

#include "platform/Preferences.h"

#include <algorithm>
#include <cmath>

namespace wexora {

using namespace petgeometry;

QRectF petgeometry::petRect(WexoraFloatingPetMenuPlacement placement)
{
    return placement == WexoraFloatingPetMenuPlacement::belowPet ? QRectF(134, 6, 128, 128)
                                                                 : QRectF(134, 256, 128, 128);
}

QRectF petgeometry::menuRect(WexoraFloatingPetMenuPlacement placement)
{
    return placement == WexoraFloatingPetMenuPlacement::belowPet ? QRectF(3, 146, 262, 238) : QRectF(3, 6, 262, 238);
}

QPointF petgeometry::petOriginFromPanel(QPointF panelOrigin, WexoraFloatingPetMenuPlacement placement)
{
    const QRectF pet = petRect(placement);
    return {panelOrigin.x() + pet.left(), panelOrigin.y() + kPanelHeight - pet.bottom()};
}

QPointF petgeometry::panelOriginFromPet(QPointF petOrigin, WexoraFloatingPetMenuPlacement placement)
{
    const QRectF pet = petRect(placement);
    return {petOrigin.x() - pet.left(), petOrigin.y() - kPanelHeight + pet.bottom()};
}

namespace {

double placementClampLowerWins(double value, double lower, double upper)
{
    if (std::isnan(value))
        return lower;
    return std::max(lower, std::min(value, std::max(lower, upper)));
}

double placementIntersectionArea(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    return common.isValid() ? common.width() * common.height() : 0.0;
}

// The pet's screen rect for a panel origin laid out with the menu below.
QRectF placementPetScreenRect(QPointF origin)
{
    return {origin.x() + 134, origin.y() + kPanelHeight - 134, 128, 128};
}

// Intersection in the open sense: touching edges do not count.
bool placementOverlaps(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

QPointF clampPanelOrigin(QPointF origin, const QRectF& visibleFrame)
{
    const QRectF& vf = visibleFrame;
    return {placementClampLowerWins(origin.x(), vf.left() + kMargin, vf.right() - kPanelWidth - kMargin),
            placementClampLowerWins(origin.y(), vf.top() + kMargin, vf.bottom() - kPanelHeight - kMargin)};
}

QPointF defaultPanelOrigin(const std::optional<QRectF>& conversationFrame, const QRectF& visibleFrame)
{
    // QRectF's top is the bottom-left system's minY here: these are screen coordinates, y up.
    const double g = visibleFrame.right() - kPanelWidth - kMargin;
    const double h = visibleFrame.bottom() - kPanelHeight - kMargin;
    const QPointF topRight = clampPanelOrigin({g, h}, visibleFrame);
    if (!conversationFrame)
        return topRight;
    const QRectF& c = *conversationFrame;
    if (!placementOverlaps(placementPetScreenRect({g, h}), c))
        return topRight;
    const QPointF candidates[] = {
        {c.right() + kMargin - 134, h},                 // right of the chat
        {g, c.bottom() + kMargin + 134 - kPanelHeight}, // above it
        {g, c.top() - kMargin - (kPanelHeight - 6)},    // below it
        {c.left() - kMargin - 262, h},                  // left of it
    };
    for (const QPointF& candidate : candidates) {
        const QPointF origin = clampPanelOrigin(candidate, visibleFrame);
        const QRectF pet = placementPetScreenRect(origin);
        if (visibleFrame.contains(pet) && !placementOverlaps(pet, c))
            return origin;
    }
    return topRight;
}

std::pair<WexoraFloatingPetMenuPlacement, QPointF> panelLayout(QPointF petOrigin, const QRectF& visibleFrame)
{
    const QRectF allowed = visibleFrame.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QPointF below(petOrigin.x() - 134, petOrigin.y() - kPanelHeight + 134);
    const QPointF above(petOrigin.x() - 134, petOrigin.y() - 6);
    const QRectF belowFrame(below, QSizeF(kPanelWidth, kPanelHeight));
    const QRectF aboveFrame(above, QSizeF(kPanelWidth, kPanelHeight));
    if (allowed.isValid() && allowed.contains(belowFrame))
        return {WexoraFloatingPetMenuPlacement::belowPet, below};
    if (allowed.isValid() && allowed.contains(aboveFrame))
        return {WexoraFloatingPetMenuPlacement::abovePet, above};
    const double belowArea = allowed.isValid() ? placementIntersectionArea(belowFrame, allowed) : 0.0;
    const double aboveArea = allowed.isValid() ? placementIntersectionArea(aboveFrame, allowed) : 0.0;
    if (belowArea >= aboveArea)
        return {WexoraFloatingPetMenuPlacement::belowPet, below};
    return {WexoraFloatingPetMenuPlacement::abovePet, above};
}

int screenForFrame(const std::optional<QRectF>& frame, const QList<QRectF>& visibleFrames, int mainIndex)
{
    if (!frame || visibleFrames.isEmpty())
        return mainIndex;
    int best = 0;
    double bestArea = -1;
    for (int i = 0; i < visibleFrames.size(); ++i) {
        const double area = placementIntersectionArea(visibleFrames[i], *frame);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

namespace {

bool positionStoreHolds(const Preferences& defaults, const QString& key)
{
    return defaults.value(key).isValid();
}

// A value that is not a number reads as 0.
double positionStoreReadDouble(const Preferences& defaults, const QString& key)
{
    bool ok = false;
    const double value = defaults.value(key).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

std::optional<QPointF> WexoraFloatingPetPositionStore::load() const
{
    if (positionStoreHolds(m_defaults, kXKey) && positionStoreHolds(m_defaults, kYKey))
        return QPointF(positionStoreReadDouble(m_defaults, kXKey), positionStoreReadDouble(m_defaults, kYKey));
    if (positionStoreHolds(m_defaults, kPreviousXKey) && positionStoreHolds(m_defaults, kPreviousYKey)) {
        const QPointF origin(positionStoreReadDouble(m_defaults, kPreviousXKey),
                             positionStoreReadDouble(m_defaults, kPreviousYKey));
        save(origin);
        return origin;
    }
    bool ok = false;
    int version = m_defaults.value(kVersionKey).toInt(&ok);
    if (!ok)
        version = 0;
    if (version <= 2 && positionStoreHolds(m_defaults, kOldestXKey) && positionStoreHolds(m_defaults, kOldestYKey)) {
        // The oldest panel was 496 high with the pet at {144, 8, 138, 165}.
        const QPointF origin(positionStoreReadDouble(m_defaults, kOldestXKey) + 144,
                             positionStoreReadDouble(m_defaults, kOldestYKey) + 496 - 173);
        save(origin);
        return origin;
    }
    return std::nullopt;
}

void WexoraFloatingPetPositionStore::save(QPointF petOrigin) const
{
    // Not-a-number and infinite values are not property-list doubles worth keeping; such a position is never
    // produced by the clamp, so this only guards against a caller's fault.
    if (!std::isfinite(petOrigin.x()) || !std::isfinite(petOrigin.y()))
        return;
    m_defaults.setValue(kXKey, petOrigin.x());
    m_defaults.setValue(kYKey, petOrigin.y());
    m_defaults.setValue(kVersionKey, kVersion);
}

} // namespace wexora
