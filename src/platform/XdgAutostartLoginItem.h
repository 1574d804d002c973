#pragma once

#include "platform/LoginItemService.h"

#include <QString>

namespace wexora {

// The desktop's login items: an autostart entry "<config home>/autostart/<application id>.desktop" (the XDG
// autostart folder) that runs the installed binary. Registering writes the entry whole or not at all;
// unregistering removes it (an entry already absent is no failure).
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // `configHome` empty: $XDG_CONFIG_HOME, else ~/.config.
    XdgAutostartLoginItem(QString applicationId, QString executable, QString displayName, QString configHome = {});

    std::expected<void, QString> registerItem() override;
    std::expected<void, QString> unregisterItem() override;
    // An entry of this application's name is there, whatever it runs.
    bool isRegistered() const override;

    QString entryPath() const;
    // The entry's text: a desktop entry of type Application that runs `executable`.
    QByteArray entryText() const;

    // Whether `executable` is an installed binary: under a system prefix (/usr/, /opt/) or the user's own
    // (~/.local/), not in a build tree. Only such a binary is registered to start at login.
    static bool isInstalledBinary(const QString& executable, const QString& home);

private:
    QString m_applicationId;
    QString m_executable;
    QString m_displayName;
    QString m_configHome;
};

} // namespace wexora
