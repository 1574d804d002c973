#pragma once

#include "design/DesignWidget.h"
#include "workspace/AgencyController.h"

class QVBoxLayout;

namespace wexora {

// The sheet over the main window for a permission or connections sheet value: 460 points wide, padded 24, on
// the palette's canvas, with its close button on top. Its buttons act on the controller.
class AgencySheetView : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 460;

    AgencySheetView(AgencyController& controller, AgencySheet sheet, QWidget* parent = nullptr);

    AgencySheet sheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildPermission(QVBoxLayout* column);
    void buildDenied(QVBoxLayout* column);
    void buildConnections(QVBoxLayout* column);

    AgencyController& m_controller;
    AgencySheet m_sheet;
};

} // namespace wexora
