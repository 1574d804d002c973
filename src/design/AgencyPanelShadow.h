#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// Lays the palette's panel shadows, in list order (inner first), under a floating panel: the content fills
// the area inside the margins the shadows need, and is taken to be a rounded rectangle of `cornerRadius`.
class AgencyPanelShadow : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyPanelShadow(QWidget* content, double cornerRadius = 14, QWidget* parent = nullptr);

    // The room kept around the content for the shadows.
    static int shadowMargin();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
    double m_cornerRadius;
};

} // namespace wexora
