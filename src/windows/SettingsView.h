#pragma once

#include "design/AgencyAppearance.h"
#include "stores/ShieldSettings.h"
#include "windows/SettingsCategory.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace wexora {

class Accessibility;
class AgencyStore;
class AgencyThemed;
class NativeShieldCoordinator;
class NotificationService;
class SettingsRowLabel;
class SettingsSidebarButton;
class SettingsSwitch;
class ShieldSession;
class ShieldStore;
class UpdateService;

// One settings row: the row label on the left, the control on the right (16 points apart, 16/11 insets).
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    SettingsRow(SettingsRowLabel* label, QWidget* control, QWidget* parent = nullptr);

    SettingsRowLabel* label() const { return m_label; }
    QWidget* control() const { return m_control; }

private:
    SettingsRowLabel* m_label;
    QWidget* m_control;
};

// The whole content of the settings window: the sidebar of categories and the detail column with the cards of
// the chosen one. There is no save step: every control writes through the stores at once, and every control
// reads its value again whenever one of the observed services publishes (`published`). The shell builds the
// view each time it creates the window and keeps the window when it is closed.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    // What the root hands over besides the services every pane reads.
    struct Extras {
        // The trust check behind "授权"; without it the answer is "not trusted".
        std::shared_ptr<Accessibility> accessibility;
        // The root's pet-settings actions; without them the switch writes the setting itself.
        std::function<void()> closeFloatingPet;
        std::function<void(bool)> setFloatingPetEnabled;
    };

    // `updates`, `native` and `agency` may be null: without updates the update rows are left out, without the
    // coordinator the accessibility row, and without the workspace store the appearance is read and written
    // under its preference key directly. Everything given must outlive the view.
    SettingsView(ShieldSession& session, ShieldStore& store, NotificationService& notifications, UpdateService* updates,
                 NativeShieldCoordinator* native, std::function<void()> openChats, AgencyStore* agency,
                 Extras extras = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    ShieldSession& session() const { return m_session; }
    ShieldStore& store() const { return m_store; }
    NotificationService& notifications() const { return m_notifications; }
    UpdateService* updates() const { return m_updates; }
    NativeShieldCoordinator* native() const { return m_native; }
    AgencyStore* agency() const { return m_agency; }
    const Extras& extras() const { return m_extras; }
    void openChats() const;

    SettingsCategory category() const { return m_category; }
    // Shows the category's cards in a new scroll area, so it starts at the top.
    void setCategory(SettingsCategory category);

    // ---- the helpers every pane builds with ----
    // A titled card of rows. The title is drawn above the card only when it differs from the current
    // category's title.
    QWidget* section(const QString& title, const QList<QWidget*>& rows);
    SettingsRowLabel* rowLabel(const QString& title, const std::optional<QString>& subtitle = std::nullopt);
    // A switch with a hidden label whose accessibility label is `label`; it shows `read()` and hands the
    // user's changes to `write`.
    SettingsSwitch* switchToggle(std::function<bool()> read, std::function<void(bool)> write, const QString& label);
    // The same, bound to a field of the stored settings.
    SettingsSwitch* switchToggle(bool ShieldSettings::*field, const QString& label);
    SettingsRow* settingsRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control);
    // Runs `refresh` now and whenever one of the observed services publishes, while `owner` lives.
    void follow(QObject* owner, std::function<void()> refresh);

    // ---- the two confirmation dialogs ----
    // "删除账号与全部数据？" and "退出飞书并清除登录？"; each closes and resets its flag whichever button closes it.
    void askDeleteAccount();
    void askSignOutWebClient();
    bool confirmDelete() const;
    bool confirmSignOut() const;
    QMessageBox* deleteAlert() const;
    QMessageBox* signOutAlert() const;
    void deleteAccountConfirmed();
    void signOutWebClientConfirmed();

    // The last export's result line; kept while the view lives.
    const std::optional<QString>& exportMessage() const { return m_exportMessage; }
    void setExportMessage(const std::optional<QString>& message);

    // The colour appearance: the workspace store's when there is one, else the stored preference.
    AgencyAppearance currentAppearance() const;
    void setAppearance(AgencyAppearance appearance);

    // For tests and the shell.
    SettingsSidebarButton* sidebarButton(SettingsCategory category) const;
    QScrollArea* detail() const;
    // The blocks the detail column shows, by card title, top to bottom.
    QStringList blockTitles() const;
    // The header line of the block of that title, or null when it is not shown.
    QWidget* blockHeader(const QString& title) const;
    AgencyThemed* themed() const { return m_themed; }

signals:
    // One of the observed services published; bound controls read their values again.
    void published();
    void categoryChanged(SettingsCategory category);

private:
    void buildDetail();

    ShieldSession& m_session;
    ShieldStore& m_store;
    NotificationService& m_notifications;
    UpdateService* m_updates;
    NativeShieldCoordinator* m_native;
    std::function<void()> m_openChats;
    AgencyStore* m_agency;
    Extras m_extras;

    SettingsCategory m_category = SettingsCategory::defense;
    std::optional<QString> m_exportMessage;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QMessageBox> m_signOutAlert;

    AgencyThemed* m_themed = nullptr;
    QList<SettingsSidebarButton*> m_sidebar;
    QVBoxLayout* m_detailHolder = nullptr;
    QPointer<QScrollArea> m_detail;
    QList<QPointer<QWidget>> m_blocks;
};

} // namespace wexora
