#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// The product illustration at a width in points; the height follows the artwork's aspect ratio.
class AgencyIllustration : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyIllustration(double width = 240, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_width;
    double m_aspect; // height / width of the artwork
};

} // namespace wexora
