#pragma once

#include <QtCore/QRectF>
#include <QtGui/QBrush>

class QPainter;

namespace wexora {

struct AgencyPalette;

// A check box's box drawn in the palette, so it shows on a dark canvas too: filled in primary with an onPrimary
// tick when checked, else an outline in muted (`outlineWidth`) over `uncheckedFill`.
void paintAgencyCheckBox(QPainter& painter, const QRectF& box, bool checked, const AgencyPalette& palette,
                         double outlineWidth, const QBrush& uncheckedFill);

} // namespace wexora
