#include "design/ScanBeamGeometry.h"

#include <algorithm>

namespace wexora {

ScanBeamGeometry ScanBeamGeometry::at(double phase, double width)
{
    ScanBeamGeometry g;
    g.fade = phase < 0.85 ? 1.0 : std::max(0.0, 1.0 - (phase - 0.85) / 0.1);
    g.progress = phase <= 0 ? 0.0 : std::min(1.0, phase / 0.85);
    g.x = (3 - 2 * g.progress) * g.progress * g.progress * width;
    g.bandWidth = std::min(0.3 * width, 90.0);
    g.offset = g.x - g.bandWidth;
    return g;
}

} // namespace wexora
