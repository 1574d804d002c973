#include "windows/AutoUpdateToggle.h"

#include "shell/UpdateService.h"

namespace wexora {

AutoUpdateToggle::AutoUpdateToggle(UpdateService& updates, QWidget* parent)
    : SettingsSwitch(QStringLiteral("自动更新"), parent), m_updates(updates)
{
    showValue(m_updates.automaticUpdates());
    connect(this, &SettingsSwitch::switched, this, [this](bool on) { m_updates.setAutomaticUpdates(on); });
    connect(&m_updates, &UpdateService::automaticUpdatesChanged, this, [this](bool on) { showValue(on); });
}

} // namespace wexora
