#pragma once

#include <QtWidgets/QAbstractButton>

namespace wexora {

// The kit's on/off switch: a 38 × 22 capsule in the primary colour when on, the control stroke when off, its
// knob on the side of the value. It repaints when its design scope changes.
class AgencySwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit AgencySwitch(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wexora
