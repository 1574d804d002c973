#pragma once

#include "base/ChatSource.h"
#include "chatapps/FeishuDesktopContext.h"
#include "chatapps/QuickReplyContext.h"
#include "moment/MomentRecords.h"
#include "platform/CancellationToken.h"
#include "workspace/AgencyPage.h"
#include "workspace/NativePutBack.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class AccountService;
class AgencyQuickPanel;
class AgencyQuickReplyController;
class AgencyStore;
class Clock;
class EventLog;
class MomentSession;
class NativeShieldCoordinator;
class Pasteboard;
class ShieldStore;
struct RunningApplication;

// The sheet over the main window; the permission sheets name the chat client they are about.
struct AgencySheet {
    enum class Kind { macPermission, permissionDenied, login, connections };
    Kind kind = Kind::login;
    ChatSource source = ChatSource::feishu;

    static AgencySheet login() { return {Kind::login, ChatSource::feishu}; }
    static AgencySheet connections() { return {Kind::connections, ChatSource::feishu}; }
    static AgencySheet permission(ChatSource source) { return {Kind::macPermission, source}; }
    static AgencySheet denied(ChatSource source) { return {Kind::permissionDenied, source}; }
    // "permission-wecom", "denied-feishu", "login", "connections".
    QString id() const;
    bool operator==(const AgencySheet& other) const;
};

// What the workspace controller acts through besides the store, the account and the coordinator.
struct AgencyControllerLayers {
    FeishuDesktopContext desktop; // accessibility, workspace, pasteboard for the selection reads and put-back
    const Clock* clock = nullptr; // the system clock when null
    EventLog* log = nullptr;
    // The conversation a chat window shows now; the accessibility reader when empty.
    LiveChatTitle liveTitle;
};

// The one controller of the main workspace window: the page, the sheet and the toast; sign-in and model
// consent; the moment session and the quick reply with their moment service; replies to a message selected
// in a chat client with the put-back into its conversation; the first-run guide's completion. Main thread.
class AgencyController : public QObject {
    Q_OBJECT

public:
    static constexpr int kToastMs = 2600;

    AgencyController(ShieldStore& store, AccountService& account, NativeShieldCoordinator& native,
                     AgencyControllerLayers layers, std::unique_ptr<AgencyStore> agency = nullptr,
                     QObject* parent = nullptr);
    ~AgencyController() override;

    ShieldStore& store() const { return m_store; }
    AccountService& account() const { return m_account; }
    NativeShieldCoordinator& native() const { return m_native; }
    AgencyStore& agency() const { return *m_agency; }
    MomentSession& moment() const { return *m_moment; }
    AgencyQuickReplyController& quickReply() const { return *m_quickReply; }
    AgencyQuickPanel* quickPanel() const { return m_quickPanel.get(); }
    const FeishuDesktopContext& desktop() const { return m_layers.desktop; }

    // Published state.
    AgencyPage page() const { return m_page; }
    void setPage(AgencyPage page);
    const std::optional<AgencySheet>& sheet() const { return m_sheet; }
    void setSheet(std::optional<AgencySheet> sheet);
    const std::optional<QString>& toast() const { return m_toast; }
    int toastToken() const { return m_toastToken; }
    bool loginConsented() const { return m_loginConsented; }
    void setLoginConsented(bool consented);
    bool loginBusy() const { return m_loginBusy; }
    bool needsModelConsent() const { return m_needsModelConsent; }
    const QString& makeSeed() const { return m_makeSeed; }
    void setMakeSeed(const QString& seed);
    const std::optional<SavedDraft>& draftResumeConfirm() const { return m_draftResumeConfirm; }
    void setDraftResumeConfirm(std::optional<SavedDraft> draft);

    // Set by the shell.
    std::function<void()> openMomentWindow = [] {};
    std::function<void()> openSettings = [] {};
    std::function<void()> openReport = [] {};
    std::function<void()> openChats = [] {};
    // The sign-in sheet's terms and privacy links; the default browser unless replaced.
    std::function<void(const QUrl&)> openLink;

    void showToast(const QString& text);
    // The toast's expiry: clears it only when no newer toast came since.
    void expireToast(int token);
    void signIn();
    void acceptModelConsent();
    // Also ends a sign-in still in flight: its window closes and a late success is not acted on.
    void cancelSignIn();
    void signOut();
    void requestAccessibility(ChatSource source);
    // The quick reply for the selection in the application with this process id (the one in front when the
    // popover opened), or the moment page with a toast.
    void replyToSelectedMessage(std::optional<qint64> pid);
    void replyToFeishuSelection(const std::optional<RunningApplication>& app);
    void openSavedDraft(const SavedDraft& draft);
    void resumeDraft(const SavedDraft& draft);
    // "收起" on the first-run guide: hides it and completes the onboarding.
    void collapseGuide();
    // The guide's "连接聊天应用": the connections sheet, and the first run is over.
    void connectFromGuide();
    // The permission sheet's "我已开启，重新检查": reads the coordinator's trust flag (no new query).
    void recheckAccessibility(ChatSource source);
    // "继续手动粘贴" and "去粘贴消息": the moment page with its editor focused, no sheet.
    void pasteManually();
    // Writes the content export to the chosen file and says how it went in a toast.
    void exportContent(const QString& path);
    // Raises the moment page with its editor focused (the hot key, the popover's rows).
    void showMomentPage();

signals:
    void pageChanged(wexora::AgencyPage page);
    void sheetChanged();
    void toastChanged();
    void loginChanged();
    void makeSeedChanged();
    void draftResumeConfirmChanged();

private:
    void refreshMomentServices();
    void completeSignIn();
    void accountChanged();
    void applyAppearance();
    void completeOnboarding();
    void copyVoice();
    bool replyToNativeSelection(NativeIMApp app, const RunningApplication& running);
    void presentQuickReply(std::optional<QuickReplyContext> context, const QString& message,
                           std::function<void()> restoreFocus);
    void setLoginBusy(bool busy);
    void setNeedsModelConsent(bool needs);
    QCoro::Task<void> runSignIn(int attempt);
    QCoro::Task<void> runSignOut();
    QCoro::Task<void> runFeishuSelection(RunningApplication app, CancellationToken token);

    ShieldStore& m_store;
    AccountService& m_account;
    NativeShieldCoordinator& m_native;
    AgencyControllerLayers m_layers;
    const Clock& m_clock;
    std::unique_ptr<AgencyStore> m_agency;
    std::unique_ptr<MomentSession> m_moment;
    std::unique_ptr<AgencyQuickReplyController> m_quickReply;
    std::unique_ptr<AgencyQuickPanel> m_quickPanel;
    AgencyPage m_page = AgencyPage::moment;
    std::optional<AgencySheet> m_sheet;
    std::optional<QString> m_toast;
    int m_toastToken = 0;
    bool m_loginConsented = false;
    bool m_loginBusy = false;
    bool m_needsModelConsent = false;
    QString m_makeSeed;
    std::optional<SavedDraft> m_draftResumeConfirm;
    // Moves on at every cancel, so a sign-in that ends after the sheet was closed changes nothing here.
    int m_signInAttempt = 0;
    std::optional<CancellationToken> m_feishuSelection;
};

} // namespace wexora
