#include "workspace/AgencyController.h"

#include "account/AccountService.h"
#include "account/WebAuthenticator.h"
#include "backend/RelayMomentService.h"
#include "base/EventLog.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "moment/MomentSession.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "stores/ShieldStore.h"
#include "workspace/AgencyQuickReplyController.h"
#include "workspace/AgencyQuickReplyView.h"
#include "workspace/AgencyStore.h"
#include "workspace/PermissionWording.h"
#include "workspace/WorkspaceExport.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>

namespace wexora {

namespace {

const QString kNoSelectionText = QStringLiteral("先在会话里选中一条消息，或把消息粘贴到「此刻」");
const QString kFeishuNoSelectionText = QStringLiteral("请选择飞书里对方发的消息，或把文字粘贴到「此刻」");
const QString kNativeNoSelectionText = QStringLiteral("没读到选中的消息。先选中文字，或粘贴到「此刻」");

class SilentLog final : public EventLog {
public:
    void log(const QString&, const QString&, LogDetails) override {}
};

} // namespace

QString AgencySheet::id() const
{
    const QString source = QStringView(caseName(this->source)).toString();
    switch (kind) {
    case Kind::macPermission:
        return QStringLiteral("permission-") + source;
    case Kind::permissionDenied:
        return QStringLiteral("denied-") + source;
    case Kind::login:
        return QStringLiteral("login");
    case Kind::connections:
        return QStringLiteral("connections");
    }
    return {};
}

bool AgencySheet::operator==(const AgencySheet& other) const
{
    return id() == other.id();
}

AgencyController::AgencyController(ShieldStore& store, AccountService& account, NativeShieldCoordinator& native,
                                   AgencyControllerLayers layers, std::unique_ptr<AgencyStore> agency, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_account(account),
      m_native(native),
      m_layers(std::move(layers)),
      m_clock(m_layers.clock != nullptr ? *m_layers.clock : SystemClock::shared()),
      m_agency(std::move(agency))
{
    // Without a pasteboard layer the desktop clipboard serves.
    if (!m_layers.desktop.pasteboard)
        m_layers.desktop.pasteboard = std::make_shared<ClipboardPasteboard>();
    m_quickReply = std::make_unique<AgencyQuickReplyController>(m_layers.desktop.pasteboard.get(), m_layers.log);
    if (!m_agency)
        m_agency = std::make_unique<AgencyStore>(m_store.defaults(), m_clock, m_layers.log);
    static SilentLog silent;
    m_moment =
        std::make_unique<MomentSession>(*m_layers.desktop.pasteboard, m_layers.log != nullptr ? *m_layers.log : silent);
    if (!m_layers.liveTitle)
        m_layers.liveTitle = accessibilityChatTitle(m_layers.desktop.accessibility);
    m_loginConsented = m_store.settings().consentAt.has_value();
    openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    QPointer self(this);
    m_moment->onToast = [self](const QString& text) {
        if (self)
            self->showToast(text);
    };
    m_moment->onLoginRequired = [self] {
        if (self)
            self->setSheet(AgencySheet::login());
    };
    m_moment->onGenerateEvent = [self](const QString& mode) {
        if (self && self->m_layers.log != nullptr)
            self->m_layers.log->log(QStringLiteral("agency"), QStringLiteral("generate"),
                                    {.fields = {{QStringLiteral("mode"), mode}}});
    };
    refreshMomentServices();

    connect(&m_account, &AccountService::userIdChanged, this, &AgencyController::accountChanged);
    connect(&m_store, &ShieldStore::settingsChanged, this, [this, last = m_store.llmActive()]() mutable {
        if (m_store.llmActive() == last)
            return;
        last = m_store.llmActive();
        refreshMomentServices();
    });
    connect(m_agency.get(), &AgencyStore::voiceChanged, this, &AgencyController::copyVoice);
    copyVoice();

    m_quickReply->onToast = [self](const QString& text) {
        if (self)
            self->showToast(text);
    };
    m_quickReply->onLoginRequired = [self] {
        if (!self)
            return;
        self->openMomentWindow();
        self->setSheet(AgencySheet::login());
    };
    m_quickReply->onContinueInMoment = [self](const QString& message, const QString& label) {
        if (!self)
            return;
        self->setPage(AgencyPage::moment);
        self->openMomentWindow();
        self->m_moment->openFromChat(message, label);
    };

    // The quick reply's floating panel, made on first use and kept.
    m_quickReply->showPanel = [self] {
        if (!self)
            return;
        if (!self->m_quickPanel) {
            self->m_quickPanel = std::make_unique<AgencyQuickPanel>(*self->m_quickReply);
            self->m_quickPanel->onEscape = [self] {
                if (self)
                    self->m_quickReply->close(true);
            };
        }
        self->m_quickPanel->present();
    };
    m_quickReply->hidePanel = [self] {
        if (self && self->m_quickPanel)
            self->m_quickPanel->hide();
    };

    connect(m_agency.get(), &AgencyAppearanceSource::appearanceChanged, this, &AgencyController::applyAppearance);
    applyAppearance();
}

AgencyController::~AgencyController()
{
    m_quickReply->showPanel = nullptr;
    m_quickReply->hidePanel = nullptr;
    if (m_feishuSelection)
        m_feishuSelection->cancel();
}

void AgencyController::setPage(AgencyPage page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged(page);
}

void AgencyController::setSheet(std::optional<AgencySheet> sheet)
{
    if (m_sheet == sheet)
        return;
    m_sheet = sheet;
    emit sheetChanged();
}

void AgencyController::setLoginConsented(bool consented)
{
    if (m_loginConsented == consented)
        return;
    m_loginConsented = consented;
    emit loginChanged();
}

void AgencyController::setLoginBusy(bool busy)
{
    if (m_loginBusy == busy)
        return;
    m_loginBusy = busy;
    emit loginChanged();
}

void AgencyController::setNeedsModelConsent(bool needs)
{
    if (m_needsModelConsent == needs)
        return;
    m_needsModelConsent = needs;
    emit loginChanged();
}

void AgencyController::setMakeSeed(const QString& seed)
{
    if (m_makeSeed == seed)
        return;
    m_makeSeed = seed;
    emit makeSeedChanged();
}

void AgencyController::setDraftResumeConfirm(std::optional<SavedDraft> draft)
{
    m_draftResumeConfirm = std::move(draft);
    emit draftResumeConfirmChanged();
}

void AgencyController::showToast(const QString& text)
{
    const int token = ++m_toastToken;
    m_toast = text;
    emit toastChanged();
    QTimer::singleShot(kToastMs, this, [this, token] { expireToast(token); });
}

void AgencyController::expireToast(int token)
{
    if (token != m_toastToken || !m_toast)
        return;
    m_toast.reset();
    emit toastChanged();
}

void AgencyController::refreshMomentServices()
{
    std::shared_ptr<MomentGenerating> service;
    if (m_account.userId() && m_store.llmActive())
        service = m_account.momentService();
    m_moment->setService(service);
    m_quickReply->service = service;
}

void AgencyController::accountChanged()
{
    refreshMomentServices();
    if (!m_account.userId()) {
        setNeedsModelConsent(false);
        return;
    }
    // A sign-in started here finishes in its own task, which asks for model consent when needed.
    if (m_needsModelConsent || m_loginBusy)
        return;
    if (m_sheet && m_sheet->kind == AgencySheet::Kind::login)
        completeSignIn();
}

void AgencyController::copyVoice()
{
    m_moment->setPreference(m_agency->voice());
    m_quickReply->preferenceSummary = m_agency->voice().promptSummary();
}

void AgencyController::applyAppearance()
{
    // The windows follow the store themselves (it is their appearance source); the quick reply's panel is told.
    m_quickReply->setAppearance(m_agency->appearance());
}

void AgencyController::signIn()
{
    if (!m_loginConsented)
        return;
    if (!m_store.settings().consentAt) {
        m_store.updateSettings([now = m_clock.now()](ShieldSettings& settings) { settings.consentAt = now; });
    }
    setLoginBusy(true);
    runSignIn(m_signInAttempt);
}

QCoro::Task<void> AgencyController::runSignIn(int attempt)
{
    QPointer self(this);
    co_await m_account.signIn();
    if (!self)
        co_return;
    if (attempt != m_signInAttempt) // closed meanwhile: the sheet is gone, so ask nothing more
        co_return;
    setLoginBusy(false);
    if (!m_account.userId())
        co_return;
    if (m_store.llmActive())
        completeSignIn();
    else
        setNeedsModelConsent(true);
}

void AgencyController::acceptModelConsent()
{
    m_store.updateSettings([](ShieldSettings& settings) { settings.llmEnabled = true; });
    if (!m_store.settings().llmConsentAt)
        m_store.updateSettings([now = m_clock.now()](ShieldSettings& settings) { settings.llmConsentAt = now; });
    setNeedsModelConsent(false);
    refreshMomentServices();
    completeSignIn();
}

void AgencyController::completeSignIn()
{
    setNeedsModelConsent(false);
    if (m_sheet && m_sheet->kind == AgencySheet::Kind::login)
        setSheet(std::nullopt);
    showToast(QStringLiteral("已登录Wexora"));
    m_moment->signInCompleted();
}

void AgencyController::cancelSignIn()
{
    ++m_signInAttempt;
    setLoginBusy(false);
    (void)m_account.takePreparedSignIn();
    m_account.authenticator().discardPrepared();
    m_account.authenticator().cancelAuthentication();
    setNeedsModelConsent(false);
    setSheet(std::nullopt);
    m_moment->signInCancelled();
}

void AgencyController::signOut()
{
    runSignOut();
}

QCoro::Task<void> AgencyController::runSignOut()
{
    QPointer self(this);
    co_await m_account.signOut();
    if (self)
        showToast(QStringLiteral("已退出登录"));
}

void AgencyController::requestAccessibility(ChatSource source)
{
    // This desktop has no prompt: the answer is the layer's own trust check.
    const bool trusted = m_layers.desktop.accessibility && m_layers.desktop.accessibility->isProcessTrusted();
    m_native.setTrusted(trusted);
    setSheet(AgencySheet::permission(source));
}

void AgencyController::showMomentPage()
{
    setPage(AgencyPage::moment);
    openMomentWindow();
    m_moment->raiseFocusToken();
}

void AgencyController::replyToSelectedMessage(std::optional<qint64> pid)
{
    if (m_feishuSelection) {
        m_feishuSelection->cancel();
        m_feishuSelection.reset();
    }
    std::optional<RunningApplication> app;
    if (pid && m_layers.desktop.workspace) {
        for (const RunningApplication& running : m_layers.desktop.workspace->runningApplications()) {
            if (running.pid == *pid) {
                app = running;
                break;
            }
        }
    }
    if (app && FeishuDesktopQuickReply::isFeishuApp(*app)) {
        replyToFeishuSelection(app);
        return;
    }
    if (m_native.trusted() && app) {
        for (NativeIMApp native : {NativeIMApp::wecom, NativeIMApp::dingtalk}) {
            if (app->bundleIdentifier == bundleIdentifier(native) && replyToNativeSelection(native, *app))
                return;
        }
    }
    showToast(kNoSelectionText);
    showMomentPage();
}

void AgencyController::replyToFeishuSelection(const std::optional<RunningApplication>& app)
{
    if (!m_native.trusted()) {
        setPage(AgencyPage::moment);
        openMomentWindow();
        requestAccessibility(ChatSource::feishu);
        return;
    }
    if (m_feishuSelection)
        m_feishuSelection->cancel();
    CancellationToken token;
    m_feishuSelection = token;
    if (!app) {
        presentQuickReply(std::nullopt, kFeishuNoSelectionText, [] {});
        return;
    }
    runFeishuSelection(*app, token);
}

QCoro::Task<void> AgencyController::runFeishuSelection(RunningApplication app, CancellationToken token)
{
    QPointer self(this);
    std::optional<QuickReplyContext> context =
        co_await FeishuDesktopQuickReply::quickReplyContext(m_layers.desktop, app, token);
    if (!self || token.isCancelled())
        co_return;
    std::weak_ptr<Workspace> workspace = m_layers.desktop.workspace;
    presentQuickReply(std::move(context), kFeishuNoSelectionText, [workspace, app] {
        if (auto shared = workspace.lock())
            shared->activate(app);
    });
}

bool AgencyController::replyToNativeSelection(NativeIMApp app, const RunningApplication& running)
{
    auto accessibility = m_layers.desktop.accessibility;
    auto workspace = m_layers.desktop.workspace;
    if (!m_native.trusted() || !accessibility || !workspace)
        return false;
    const std::optional<RunningApplication> client = runningApplication(app, *workspace);
    if (!client)
        return false;
    const AXElement application = accessibility->applicationElement(client->pid);
    QString selected;
    if (const auto focused = axElementAttribute(application, ax::attr::focusedUIElement))
        selected = axStringAttribute(*focused, ax::attr::selectedText).value_or(QString());
    const auto& snapshot = m_native.controller(app).lastSnapshot();
    const QString title = snapshot ? snapshot->title : QString();

    QuickReplyContext context{
        .sourceLabel = app == NativeIMApp::wecom ? QStringLiteral("企业微信") : QStringLiteral("钉钉"),
        .conversationTitle = title,
        .original = selected.trimmed(),
    };
    // Not a coroutine itself: the task keeps its own copies, whatever becomes of this closure meanwhile.
    context.putBack = [accessibility, workspace, liveTitle = m_layers.liveTitle, app, title,
                       writer = ComposerWriterLayers{.keys = m_layers.desktop.keys.get(),
                                                     .pasteboard = m_layers.desktop.pasteboard.get()}](QString text) {
        return putBackIntoNativeChat(accessibility, workspace, liveTitle, app, title, text, writer);
    };
    std::weak_ptr<Workspace> weakWorkspace = workspace;
    presentQuickReply(std::move(context), kNativeNoSelectionText, [weakWorkspace, client = *client] {
        if (auto shared = weakWorkspace.lock())
            shared->activate(client);
    });
    (void)running;
    return true;
}

void AgencyController::presentQuickReply(std::optional<QuickReplyContext> context, const QString& message,
                                         std::function<void()> restoreFocus)
{
    if (context && !context->original.isEmpty() && !context->conversationTitle.isEmpty()) {
        m_quickReply->restoreFocus = std::move(restoreFocus);
        m_quickReply->present(std::move(*context));
        return;
    }
    showToast(message);
    showMomentPage();
}

void AgencyController::openSavedDraft(const SavedDraft& draft)
{
    if (m_moment->source().trimmed().isEmpty())
        resumeDraft(draft);
    else
        setDraftResumeConfirm(draft);
}

void AgencyController::resumeDraft(const SavedDraft& draft)
{
    setDraftResumeConfirm(std::nullopt);
    setPage(AgencyPage::moment);
    m_moment->begin(draft.text, draft.mode, MomentEntry::manual);
}

void AgencyController::recheckAccessibility(ChatSource source)
{
    if (!m_native.trusted()) {
        showToast(permission_wording::waitingToast());
        return;
    }
    setSheet(std::nullopt);
    showToast(permission_wording::grantedToast(source));
}

void AgencyController::pasteManually()
{
    setSheet(std::nullopt);
    showMomentPage();
}

void AgencyController::exportContent(const QString& path)
{
    if (const std::optional<QString> outcome = writeContentExport(*m_agency, path))
        showToast(*outcome);
}

void AgencyController::collapseGuide()
{
    m_agency->setGuideHidden(true);
    completeOnboarding();
}

void AgencyController::connectFromGuide()
{
    // The guide's step about the chat clients is the one the shield waits for: taking it ends the first run,
    // so the shield starts without the user having to find "收起". The card stays until collapsed.
    setSheet(AgencySheet::connections());
    completeOnboarding();
}

void AgencyController::completeOnboarding()
{
    if (!m_store.settings().onboardingDone)
        m_store.updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
}

} // namespace wexora
