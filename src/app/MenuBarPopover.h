#pragma once

#include "app/ContentHost.h"

namespace wexora {

// The status item's transient popover, 282 × 296: it closes when the user acts elsewhere. Its content is
// replaced on every opening.
class MenuBarPopover final : public ContentHost {
    Q_OBJECT

public:
    static constexpr QSize kSize{282, 296};

    explicit MenuBarPopover(QWidget* parent = nullptr);
};

} // namespace wexora
