#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// A determinate progress bar: a 6-point capsule track with a brand-coloured fill from the leading edge.
class AgencyProgress : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyProgress(double fraction = 0, QWidget* parent = nullptr);

    // Clamped to 0…1; a value that is not a number counts as 0.
    static double clampedFraction(double fraction);
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

    QSize sizeHint() const override { return QSize(160, 6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
};

} // namespace wexora
