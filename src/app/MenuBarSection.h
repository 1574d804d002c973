#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// A part of the popover column with a 1-high line in the palette's stroke colour over its top edge.
class MenuBarSection final : public DesignWidget {
    Q_OBJECT

public:
    explicit MenuBarSection(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wexora
