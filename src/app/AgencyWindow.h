#pragma once

#include "app/ContentHost.h"

namespace wexora {

// A secondary window (settings, report, protected chats): created on first use, kept when closed, and
// shown again by its opener. Its content view is set by the subsystem that draws it.
class AgencyWindow final : public ContentHost {
    Q_OBJECT

public:
    explicit AgencyWindow(const QString& title, QWidget* parent = nullptr);
};

} // namespace wexora
