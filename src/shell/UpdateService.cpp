#include "shell/UpdateService.h"

#include "platform/Updater.h"

namespace wexora {

UpdateService::UpdateService(Updater& controller, QObject* parent) : QObject(parent), m_controller(controller)
{
    m_controller.start();
    m_automaticUpdates = m_controller.automaticallyChecksForUpdates();
}

void UpdateService::setAutomaticUpdates(bool value)
{
    m_automaticUpdates = value;
    emit automaticUpdatesChanged(value);
    applyAutomaticUpdates();
}

void UpdateService::applyAutomaticUpdates()
{
    m_controller.setAutomaticUpdates(m_automaticUpdates, m_automaticUpdates);
}

void UpdateService::checkForUpdates()
{
    m_controller.checkForUpdates();
}

} // namespace wexora
