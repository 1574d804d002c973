#pragma once

#include "../../session/unit/ScriptedSession.h"

#include <QtCore/QDir>

namespace wexora {

// A shield session over real stores, a scripted web page and a manual clock, with the login-item rule and the
// account chosen by the test; what the settings panes are built over.
class SettingsPaneHarness : public ScriptedHarness {
public:
    explicit SettingsPaneHarness(bool loginItemAllowed = true, bool withAccount = true)
        : ScriptedHarness({.sources = {ChatSource::wecom, ChatSource::dingtalk},
                           .start = QDateTime(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC)})
    {
        m_loginItemAllowed = loginItemAllowed;
        m_withAccount = withAccount;
        make();
    }

    ShieldSession& session() { return *m_session; }
};

// Where the renders go; the folder is made on first use.
inline QString settingsPaneRenderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_WINDOWS_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace wexora
