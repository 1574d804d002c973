#pragma once

#include "app/ContentHost.h"

namespace wexora {

// The status item's transient popover, 282 × 296: it closes when the user acts elsewhere. Its content is
// replaced on every opening. A hairline in the content's stroke colour outlines it, so it stands apart from
// a window of the same colour behind it.
class MenuBarPopover final : public ContentHost {
    Q_OBJECT

public:
    static constexpr QSize kSize{282, 296};

    explicit MenuBarPopover(QWidget* parent = nullptr);

    // The outline's colour: the content palette's stroke.
    QColor outlineColor() const;

protected:
    void contentReplaced() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_outline = nullptr;
};

} // namespace wexora
