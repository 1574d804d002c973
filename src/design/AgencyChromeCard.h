#pragma once

#include "design/DesignWidget.h"

#include <QtGui/QColor>

#include <optional>

class QVBoxLayout;

namespace wexora {

// The card of window chrome: padding, a continuous-cornered background of the given radius (`surface`
// unless a fill is given) and a 1-point `stroke` line centred on the outline.
class AgencyChromeCard : public DesignWidget {
    Q_OBJECT
public:
    AgencyChromeCard(double padding, double radius, std::optional<QColor> fill = std::nullopt,
                     QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    std::optional<QColor> m_fill;
    QVBoxLayout* m_layout;
};

} // namespace wexora
