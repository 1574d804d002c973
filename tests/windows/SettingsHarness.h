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

// Writes stored values before the stores read them.
struct SettingsSeed {
    SettingsSeed(MemoryPreferences& preferences, const QVariantMap& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            preferences.setValue(it.key(), it.value());
    }
};

// A settings window over real stores, the scripted session, a coordinator on simulated accessibility, an
// update service on a recorded updater and the workspace store, each left out on request.
class SettingsHarness {
public:
    explicit SettingsHarness(const QVariantMap& stored = {})
        : m_seed(m_preferences, stored),
          m_paths(m_dir.path()),
          m_logger(m_paths, m_systemLog, SystemClock::shared()),
          m_store(m_preferences, std::make_shared<InMemorySecretStore>(),
                  QSet<ChatSource>{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk},
                  ShieldStore::Environment{.paths = &m_paths, .clock = &m_clock, .log = &m_logger}),
          m_notifications(m_recorded, m_info, &m_logger)
    {}

    ShieldSession& make()
    {
        m_session = std::make_unique<ShieldSession>(
            m_store, m_notifications, m_page, &m_account,
            ShieldSessionEnvironment{.clock = &m_clock,
                                     .log = &m_logger,
                                     .applicationActive = [] { return false; },
                                     .hasBundleIdentifier = [] { return true; },
                                     .skinTexts = [](SkinID) { return testSkinTexts(); },
                                     .loginItem = std::make_shared<RecordingLoginItem>(),
                                     .loginItemAllowed = true});
        return *m_session;
    }

    static void settle(int ms = 0) { settleEvents(ms); }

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

    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    SettingsSeed m_seed;
    TempDir m_dir;
    FixedAppPaths m_paths;
    CapturingSystemLog m_systemLog;
    EventLogger m_logger;
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    ShieldStore m_store;
    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                          {AppInfo::kShortVersion, QStringLiteral("0.1.0")}}};
    RecordedUserNotifications m_recorded;
    NotificationService m_notifications;
    FakeAccount m_account;
    ScriptedWebClient m_page;
    std::unique_ptr<ShieldSession> m_session;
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
