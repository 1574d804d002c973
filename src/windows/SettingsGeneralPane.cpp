#include "windows/SettingsGeneralPane.h"

#include "backend/BackendConfig.h"
#include "design/StyledButton.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "session/ShieldSession.h"
#include "shell/UpdateService.h"
#include "stores/ShieldStore.h"
#include "windows/AutoUpdateToggle.h"
#include "windows/SettingsPaneKit.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"
#include "workspace/WorkspaceExport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

void chooseSettingsExportLocation(QWidget* parent, std::function<void(const QString& path)> chosen)
{
    chooseExportLocation(parent, QStringLiteral("导出我的数据"), settings_export::kFileName, std::move(chosen));
}

} // namespace

QString writeSettingsExport(const ShieldStore& store, const QString& path, const QDateTime& exportedAt)
{
    const auto saved = files::saveUserDocument(path, store.exportBundle(exportedAt));
    if (!saved)
        return settings_export::kFailedPrefix + saved.error();
    return settings_export::kDonePrefix + QFileInfo(path).fileName();
}

SettingsDataExport::SettingsDataExport(ShieldStore& store, const Clock& clock, ChooseLocation choose, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_clock(clock),
      m_choose(choose ? std::move(choose) : ChooseLocation(chooseSettingsExportLocation))
{}

void SettingsDataExport::setChooseLocation(ChooseLocation choose)
{
    m_choose = choose ? std::move(choose) : ChooseLocation(chooseSettingsExportLocation);
}

void SettingsDataExport::exportData(QWidget* dialogParent)
{
    QPointer<SettingsDataExport> self(this);
    m_choose(dialogParent, [self](const QString& path) {
        if (self)
            self->exportTo(path);
    });
}

void SettingsDataExport::exportTo(const QString& path)
{
    m_message = writeSettingsExport(m_store, path, m_clock.now());
    emit messageChanged();
}

QString SettingsGeneralPane::versionText(const AppInfo& info)
{
    const QVariant value = info.value(AppInfo::kShortVersion);
    // An empty version says nothing either.
    if (value.typeId() != QMetaType::QString || value.toString().trimmed().isEmpty())
        return kDevelopmentVersion;
    return value.toString();
}

QUrl SettingsGeneralPane::helpCenterUrl()
{
    return BackendConfig::helpCenterURL();
}

SettingsGeneralPane::SettingsGeneralPane(ShieldSession& session, ShieldStore& store, const AppInfo& info,
                                         UpdateService* updates, std::function<void(const QUrl&)> openUrl,
                                         QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_store(store),
      m_updates(updates),
      m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // The rows only: the window's section puts them on its card.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    const QString launchTitle = QStringLiteral("开机自动打开");
    m_launch = new SettingsSwitch(launchTitle);
    m_launchRow = settingsPaneRow(
        launchTitle, m_session.loginItemAllowed() ? std::nullopt : std::optional<QString>(kLoginItemNote), m_launch);
    rows->addWidget(m_launchRow);

    m_help = new StyledButton(QStringLiteral("打开帮助中心"), ButtonStyle::skinSecondary);
    rows->addWidget(
        settingsPaneRow(QStringLiteral("帮助与反馈"), QStringLiteral("使用指南、常见问题、联系我们"), m_help));

    if (m_updates)
        m_check = new StyledButton(QStringLiteral("检查更新"), ButtonStyle::skinSecondary);
    m_versionRow = settingsPaneRow(QStringLiteral("版本"), versionText(info), m_check);
    rows->addWidget(m_versionRow);

    if (m_updates) {
        m_autoUpdate = new AutoUpdateToggle(*m_updates);
        m_autoUpdateRow = settingsPaneRow(
            QStringLiteral("自动更新"),
            QStringLiteral("配置了更新源时每天查一次新版本并告诉你；更新随系统的软件包安装"), m_autoUpdate);
        rows->addWidget(m_autoUpdateRow);
        connect(m_check, &QAbstractButton::clicked, m_updates, &UpdateService::checkForUpdates);
    }

    connect(m_launch, &SettingsSwitch::switched, this, &SettingsGeneralPane::setLaunchAtLogin);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_openUrl(helpCenterUrl()); });
    connect(&m_store, &ShieldStore::settingsChanged, this, &SettingsGeneralPane::refresh);
    refresh();
}

void SettingsGeneralPane::setLaunchAtLogin(bool on)
{
    // The choice is saved first; the session then follows it in the desktop's autostart entry, or only notes it
    // when this build may not register one.
    m_store.updateSettings([on](ShieldSettings& settings) { settings.launchAtLogin = on; });
    m_session.setLaunchAtLogin(on);
    refresh();
}

void SettingsGeneralPane::refresh()
{
    m_launch->showValue(m_store.settings().launchAtLogin);
}

SettingsDataExport& settingsDataExport(SettingsView& view)
{
    if (auto* existing = view.findChild<SettingsDataExport*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* exporter = new SettingsDataExport(view.store(), SystemClock::shared(), {}, &view);
    QObject::connect(exporter, &SettingsDataExport::messageChanged, &view,
                     [&view, exporter] { view.setExportMessage(exporter->message()); });
    return *exporter;
}

QWidget* buildGeneralPane(SettingsView& view)
{
    const AppInfo& info = view.extras().info ? view.extras().info->get() : BundledAppInfo::shared();
    return view.section(SettingsGeneralPane::kTitle,
                        {new SettingsGeneralPane(view.session(), view.store(), info, view.updates())});
}

} // namespace wexora
