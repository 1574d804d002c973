#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace wexora {

class SettingsView;
class AppInfo;
class AutoUpdateToggle;
class Clock;
class SettingsRow;
class SettingsSwitch;
class ShieldSession;
class ShieldStore;
class StyledButton;
class UpdateService;

namespace settings_export {
inline const QString kFileName = QStringLiteral("Wexora数据导出.json");
inline const QString kDonePrefix = QStringLiteral("已导出到 ");
inline const QString kFailedPrefix = QStringLiteral("导出失败：");
} // namespace settings_export

// Writes the store's export bundle to `path`, replacing a file there whole or not at all, so a failed export
// never costs the file that was there. Answers the result line: "已导出到 " and the file's name, or
// "导出失败：" and the system's reason.
QString writeSettingsExport(const ShieldStore& store, const QString& path, const QDateTime& exportedAt);

// The settings window's data export: asks where (a save dialog for JSON proposing "Wexora数据导出.json", never
// blocking), writes, and keeps the last result line for as long as the window's view lives.
class SettingsDataExport final : public QObject {
    Q_OBJECT

public:
    // Asks for a location and calls `chosen` with it; not at all when the user cancels.
    using ChooseLocation = std::function<void(QWidget* parent, std::function<void(const QString& path)> chosen)>;

    // `store` and `clock` must outlive the export. Without `choose`, the standard save dialog.
    SettingsDataExport(ShieldStore& store, const Clock& clock, ChooseLocation choose = {}, QObject* parent = nullptr);

    const std::optional<QString>& message() const { return m_message; }
    void setChooseLocation(ChooseLocation choose);
    void exportData(QWidget* dialogParent);
    void exportTo(const QString& path);

signals:
    void messageChanged();

private:
    ShieldStore& m_store;
    const Clock& m_clock;
    ChooseLocation m_choose;
    std::optional<QString> m_message;
};

// The group "通用": launch at login, the help centre, the version with the manual update check, and automatic
// updates; the two update rows' controls exist only with an update service.
class SettingsGeneralPane final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("通用");
    static inline const QString kDevelopmentVersion = QStringLiteral("开发版");
    static inline const QString kLoginItemNote = QStringLiteral(
        "当前是预览或开发版：只记下这个选择，不会写入桌面的自动启动文件夹。安装到系统里的正式版才会在登录后自动打开。");
    // The short version string when it is text, else "开发版".
    static QString versionText(const AppInfo& info);
    static QUrl helpCenterUrl();

    // Everything given must outlive the pane; `updates` may be null. `openUrl` opens an address in the default
    // browser (the desktop's handler when empty).
    SettingsGeneralPane(ShieldSession& session, ShieldStore& store, const AppInfo& info, UpdateService* updates,
                        std::function<void(const QUrl&)> openUrl = {}, QWidget* parent = nullptr);

    SettingsRow* launchRow() const { return m_launchRow; }
    SettingsSwitch* launchAtLoginSwitch() const { return m_launch; }
    StyledButton* helpButton() const { return m_help; }
    SettingsRow* versionRow() const { return m_versionRow; }
    // Null without an update service.
    StyledButton* checkForUpdatesButton() const { return m_check; }
    SettingsRow* autoUpdateRow() const { return m_autoUpdateRow; }
    AutoUpdateToggle* autoUpdateSwitch() const { return m_autoUpdate; }

    void setLaunchAtLogin(bool on);

private:
    void refresh();

    ShieldSession& m_session;
    ShieldStore& m_store;
    UpdateService* m_updates;
    std::function<void(const QUrl&)> m_openUrl;
    SettingsRow* m_launchRow = nullptr;
    SettingsSwitch* m_launch = nullptr;
    StyledButton* m_help = nullptr;
    SettingsRow* m_versionRow = nullptr;
    StyledButton* m_check = nullptr;
    SettingsRow* m_autoUpdateRow = nullptr;
    AutoUpdateToggle* m_autoUpdate = nullptr;
};

// The view's one data export, made on first use and kept while the view lives; its result line is also the
// view's `exportMessage`.
SettingsDataExport& settingsDataExport(SettingsView& view);
// The block "通用".
QWidget* buildGeneralPane(SettingsView& view);

} // namespace wexora
