#pragma once

#include "app/MenuBarRow.h"
#include "design/AgencyAppearance.h"
#include "design/DesignWidget.h"

#include <QList>

namespace wexora {

class AgencyThemed;
class MenuBarRowButton;

// The popover's column: a header with the logo and the product's name, the six rows in two groups and the
// privacy line, on the palette's surface colour. A click on a row runs it (the popover closes first).
class MenuBarPopoverView final : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 282;

    MenuBarPopoverView(MenuBarActions actions, SourceApp sourceApp, QWidget* parent = nullptr);
    QList<MenuBarRowButton*> rows() const { return m_rows; }

    // The column themed with an appearance choice, ready to be the popover's content.
    static AgencyThemed* makeRoot(AgencyAppearance appearance, MenuBarActions actions, SourceApp sourceApp);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuBarActions m_actions;
    SourceApp m_sourceApp;
    QList<MenuBarRowButton*> m_rows;
};

} // namespace wexora
