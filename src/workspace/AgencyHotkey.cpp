#include "workspace/AgencyHotkey.h"

#include "base/EventLog.h"
#include "platform/HotKeys.h"
#include "platform/Keys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace wexora {

QKeyCombination AgencyHotkey::combination()
{
    return QKeyCombination(kCommandModifier | Qt::ShiftModifier, Qt::Key_H);
}

AgencyHotkey::AgencyHotkey(HotKeys* hotKeys, EventLog* log)
    : m_hotKeys(hotKeys), m_log(log), m_onFire(std::make_shared<std::function<void()>>())
{}

AgencyHotkey::~AgencyHotkey()
{
    // The press handler keeps only a weak view of the function; nothing runs after this.
    *m_onFire = nullptr;
}

void AgencyHotkey::registerHotKey(std::function<void()> onFire)
{
    *m_onFire = std::move(onFire);
    if (m_registered)
        return;
    int status = 1;
    if (m_hotKeys != nullptr) {
        std::weak_ptr<std::function<void()>> weak = m_onFire;
        status = m_hotKeys->registerHotKey(combination(), [weak] {
            // Deferred to the main loop, so the function runs after the key handler has returned.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (auto function = weak.lock(); function && *function)
                        (*function)();
                },
                Qt::QueuedConnection);
        });
    }
    if (status == 0) {
        m_registered = true;
        return;
    }
    if (m_log != nullptr) {
        m_log->log(QStringLiteral("agency"), QStringLiteral("hotkeyRegisterFailed"),
                   {.level = LogLevel::warn, .fields = {{QStringLiteral("status"), QString::number(status)}}});
    }
}

void AgencyHotkey::fire() const
{
    if (*m_onFire)
        (*m_onFire)();
}

} // namespace wexora
