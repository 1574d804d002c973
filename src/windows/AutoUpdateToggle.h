#pragma once

#include "windows/SettingsWidgets.h"

namespace wexora {

class UpdateService;

// The automatic-updates switch of the general rows: shows the update service's flag and hands the user's change
// to it, which stores it and applies it to the updater's checks and downloads alike.
class AutoUpdateToggle : public SettingsSwitch {
    Q_OBJECT

public:
    explicit AutoUpdateToggle(UpdateService& updates, QWidget* parent = nullptr);

private:
    UpdateService& m_updates;
};

} // namespace wexora
