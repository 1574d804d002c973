#pragma once

#include "session/unit/ScriptedSession.h"

#include "doubles/RecordedUpdater.h"
#include "doubles/SimulatedAccessibility.h"
#include "overlay/NativeShieldCoordinator.h"
#include "shell/UpdateService.h"
#include "windows/SettingsView.h"
#include "workspace/AgencyStore.h"

#include <QtWidgets/QAbstractButton>

#include <memory>

namespace wexora {

// A UTF-8 literal as a QString, for tables of Chinese texts that also print readably.
inline QString s8(const char* text)
{
    return QString::fromUtf8(text);
}

// A settings window over the scripted session's real stores, a coordinator on simulated accessibility, an
// update service on a recorded updater and the workspace store, each left out on request.
class SettingsHarness : public ScriptedHarness {
public:
    explicit SettingsHarness(const QVariantMap& stored = {}) : ScriptedHarness({.stored = stored}) {}

    struct Parts {
        bool native = true;
        bool updates = true;
        bool agency = true;
        bool petActions = false;
    };

    SettingsView& open(Parts parts)
    {
        if (!m_session)
            make();
        if (parts.native && !m_native) {
            NativeShieldCoordinatorLayers layers;
            layers.desktop.accessibility = m_accessibility;
            layers.clock = &m_clock;
            m_native = std::make_unique<NativeShieldCoordinator>(*m_session, std::move(layers));
        }
        if (parts.agency && !m_agency)
            m_agency = std::make_unique<AgencyStore>(m_preferences, m_clock, &m_logger);
        SettingsView::Extras extras{.accessibility = m_accessibility};
        if (parts.petActions) {
            extras.closeFloatingPet = [this] {
                petCalls.append(QStringLiteral("close"));
                m_store.updateSettings([](ShieldSettings& settings) { settings.wexoraFloatingPetEnabled = false; });
            };
            extras.setFloatingPetEnabled = [this](bool on) {
                petCalls.append(on ? QStringLiteral("enable") : QStringLiteral("disable"));
                m_store.updateSettings([on](ShieldSettings& settings) { settings.wexoraFloatingPetEnabled = on; });
            };
        }
        view.reset();
        view = std::make_unique<SettingsView>(
            *m_session, m_store, m_notifications, parts.updates ? &m_updates : nullptr,
            parts.native ? m_native.get() : nullptr, [this] { ++chatsOpened; }, parts.agency ? m_agency.get() : nullptr,
            extras);
        view->resize(860, 820);
        return *view;
    }
    SettingsView& open() { return open(Parts{}); }

    // The shown button with this accessibility label (switches carry their row's title) or text.
    template <typename T = QAbstractButton>
    T* control(const QString& accessibleName) const
    {
        for (T* widget : view->findChildren<T*>()) {
            const bool named = widget->accessibleName() == accessibleName || widget->text() == accessibleName;
            if (named && widget->isVisibleTo(view.get()))
                return widget;
        }
        return nullptr;
    }

    // The stored settings as the next start would read them.
    ShieldSettings storedSettings() const
    {
        return ShieldSettings::decode(m_preferences.value(ShieldStore::settingsKey()).toByteArray())
            .value_or(ShieldSettings{});
    }

    std::shared_ptr<SimulatedAccessibility> m_accessibility = SimulatedAccessibility::create();
    RecordedUpdater m_updater;
    UpdateService m_updates{m_updater};
    std::unique_ptr<NativeShieldCoordinator> m_native;
    std::unique_ptr<AgencyStore> m_agency;
    std::unique_ptr<SettingsView> view;
    QStringList petCalls;
    int chatsOpened = 0;
};

} // namespace wexora
