#pragma once

#include "../../session/unit/ScriptedSession.h"

#include "design/AgencyAppearance.h"
#include "design/AgencyThemed.h"
#include "design/DesignWidget.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

// A shield session over real stores, a scripted web page and a manual clock, with the login-item rule and the
// account chosen by the test; what the settings panes are built over.
class SettingsPaneHarness {
public:
    explicit SettingsPaneHarness(bool loginItemAllowed = true, bool withAccount = true)
        : m_paths(m_dir.path()),
          m_logger(m_paths, m_systemLog, SystemClock::shared()),
          m_store(m_preferences, std::make_shared<InMemorySecretStore>(),
                  QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                  ShieldStore::Environment{.paths = &m_paths, .clock = &m_clock, .log = &m_logger}),
          m_notifications(m_recorded, m_info, &m_logger)
    {
        m_loginItem = std::make_shared<RecordingLoginItem>();
        m_session = std::make_unique<ShieldSession>(
            m_store, m_notifications, m_page, withAccount ? &m_account : nullptr,
            ShieldSessionEnvironment{.clock = &m_clock,
                                     .log = &m_logger,
                                     .applicationActive = [] { return false; },
                                     .hasBundleIdentifier = [] { return true; },
                                     .skinTexts = [](SkinID) { return testSkinTexts(); },
                                     .loginItem = m_loginItem,
                                     .loginItemAllowed = loginItemAllowed});
    }

    ShieldSession& session() { return *m_session; }

    TempDir m_dir;
    FixedAppPaths m_paths;
    CapturingSystemLog m_systemLog;
    EventLogger m_logger;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC)};
    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    ShieldStore m_store;
    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                          {AppInfo::kShortVersion, QStringLiteral("0.1.0")}}};
    RecordedUserNotifications m_recorded;
    NotificationService m_notifications;
    FakeAccount m_account;
    ScriptedWebClient m_page;
    std::shared_ptr<RecordingLoginItem> m_loginItem;
    std::unique_ptr<ShieldSession> m_session;
};

// Where the renders go; the folder is made on first use.
inline QString settingsPaneRenderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_WINDOWS_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The window's background behind the content, 28 around it, as the detail column shows a card.
class SettingsPaneCanvas final : public DesignWidget {
public:
    explicit SettingsPaneCanvas(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), environment().palette.canvas); }
};

// The content in a themed frame of the given width, laid out and drawn as the window would show it. The
// content is handed back to the caller (unparented) afterwards.
inline QImage renderSettingsContent(QWidget* content, AgencyAppearance appearance, int width)
{
    auto* canvas = new SettingsPaneCanvas(content);
    AgencyThemed themed(appearance, canvas);
    themed.resize(width, 200);
    themed.show();
    QApplication::processEvents();
    const int height = canvas->layout()->totalHeightForWidth(width);
    themed.resize(width, qMax(height, canvas->layout()->totalMinimumSize().height()));
    QApplication::processEvents();
    QImage image(themed.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    themed.render(&image);
    themed.hide();
    content->setParent(nullptr);
    return image;
}

} // namespace wexora
