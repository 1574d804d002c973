#pragma once

#include "design/DesignWidget.h"
#include "design/ScanClock.h"

namespace wexora {

// A decorative scanning light over its parent's area: a soft band of the palette's `primary` led by a thin
// bright line, once every two seconds. Clicks pass through it; with reduced motion it draws nothing.
class ScanBeam : public DesignWidget {
    Q_OBJECT
public:
    explicit ScanBeam(const Clock& clock, QWidget* parent = nullptr);

    ScanClock& clock() { return m_clock; }
    // Draws one frame at a phase into a painter, over an area of `size` (shared with the benchmark).
    static void paintFrame(QPainter& painter, const QSizeF& size, double phase, const QColor& primary);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void onEnvironmentChanged() override;

private:
    ScanClock m_clock;
};

} // namespace wexora
