#pragma once

#include "platform/Appearance.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <chrono>

class QDBusPendingCallWatcher;

namespace wexora {

// The desktop settings portal (org.freedesktop.portal.Settings on the session bus) as the appearance:
// "color-scheme" of "org.freedesktop.appearance" (1 = prefer dark) and "enable-animations" of
// "org.gnome.desktop.interface" (false = reduce motion). Reads are asynchronous with a deadline; a portal
// that is absent, too slow or answers with another type leaves the defaults, and later change signals are
// still followed.
class PortalAppearance final : public Appearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(2000),
                              QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return m_scheme; }
    bool reduceMotion() const override { return m_reduceMotion; }

    // Subscribes to changes and asks for the current values. Call once.
    void start();
    // True once both first reads have ended, answered or not.
    bool isSettled() const { return m_pendingReads == 0; }

    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* kColorSchemeKey = "color-scheme";
    static constexpr const char* kInterfaceNamespace = "org.gnome.desktop.interface";
    static constexpr const char* kAnimationsKey = "enable-animations";

signals:
    void settled();

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    enum class Setting { colorScheme, animations };
    void read(Setting setting, bool legacyMethod);
    void readFinished(Setting setting, bool legacyMethod, QDBusPendingCallWatcher* watcher);
    // False when the value has the wrong type; it is then ignored.
    bool apply(Setting setting, const QVariant& value);
    void readEnded();

    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
    ColorScheme m_scheme = ColorScheme::light;
    bool m_reduceMotion = false;
    int m_pendingReads = 0;
    // A change signal is newer than any first read still under way: its value wins.
    bool m_schemeSignalled = false;
    bool m_animationsSignalled = false;
};

} // namespace wexora
