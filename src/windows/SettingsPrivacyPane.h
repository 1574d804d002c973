#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace wexora {

class AgencyNotice;
class SettingsView;
class SettingsDangerButton;
class SettingsDataExport;
class SettingsRow;
class SettingsSwitch;
class ShieldSession;
class ShieldStore;
class StyledButton;

// The card "隐私与数据": name masking, what the shield processes, and the three data actions. Signing out of
// the Feishu web client and deleting the account only ask the window for their confirmation; the export runs
// at once and its last result line replaces the export row's description. The session's message to the user
// (a failed deletion, a deletion that left the server account, a failed login-item change) shows above the
// rows, where the user acted.
class SettingsPrivacyPane final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("隐私与数据");
    static inline const QString kExportDescription = QStringLiteral("设置、统计和反馈记录，打包成一个文件");
    static QString processingScope(bool judgesAllMessages);

    struct Actions {
        std::function<void()> confirmSignOut; // raises "退出飞书并清除登录？"
        std::function<void()> confirmDelete;  // raises "删除账号与全部数据？"
    };

    // Everything given must outlive the pane; the export belongs to the window, so its line outlives the pane.
    SettingsPrivacyPane(ShieldSession& session, ShieldStore& store, SettingsDataExport& exporter, Actions actions,
                        QWidget* parent = nullptr);

    SettingsSwitch* maskNamesSwitch() const { return m_maskNames; }
    SettingsRow* scopeRow() const { return m_scope; }
    SettingsRow* exportRow() const { return m_export; }
    SettingsDangerButton* signOutButton() const { return m_signOut; }
    StyledButton* exportButton() const { return m_exportButton; }
    SettingsDangerButton* deleteButton() const { return m_delete; }
    // The session's message, shown while it has one; null otherwise.
    AgencyNotice* bannerNotice() const { return m_bannerNotice; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ShieldSession& m_session;
    ShieldStore& m_store;
    SettingsDataExport& m_exporter;
    Actions m_actions;
    SettingsSwitch* m_maskNames = nullptr;
    SettingsRow* m_scope = nullptr;
    SettingsRow* m_export = nullptr;
    SettingsDangerButton* m_signOut = nullptr;
    StyledButton* m_exportButton = nullptr;
    SettingsDangerButton* m_delete = nullptr;
    QWidget* m_bannerBox = nullptr;
    AgencyNotice* m_bannerNotice = nullptr;
    QString m_bannerText; // empty: none shown
};

// The block "隐私与数据": its rows ask the view's dialogs and run the view's export.
QWidget* buildPrivacyPane(SettingsView& view);

} // namespace wexora
