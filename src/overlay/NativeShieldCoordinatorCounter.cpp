// The coordinator's counter keys, the counter-reply openings and the rant entry over the Feishu client.

#include "overlay/NativeShieldCoordinator.h"

#include "base/EventLog.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationSnapshot.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "design/Skin.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeComposerSearch.h"
#include "overlay/NativeCounterControl.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/HotKeys.h"
#include "platform/Workspace.h"
#include "platform/gui/ScreenCoordinates.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"

namespace wexora {

namespace {

constexpr double kMinimumComposerWidth = 120;
constexpr double kFeishuAppTimeout = 0.15;
// Bounds every request of the composer search on the client's application element, so a hung client
// cannot hold the main thread for the platform's default time-out.
constexpr double kComposerAppTimeout = 0.3;

} // namespace

void NativeShieldCoordinator::installHotkeys(bool enabled)
{
    if (!m_layers.hotKeys || enabled == m_hotkeysInstalled)
        return;
    if (!enabled) {
        m_layers.hotKeys->unregisterHotKey(kCounterKey);
        m_layers.hotKeys->unregisterHotKey(kFillKey);
        m_hotkeysInstalled = false;
        return;
    }
    // The desktop's hot keys fire on the main thread and not while this application is in front.
    const QPointer self(this);
    const int counterStatus = m_layers.hotKeys->registerHotKey(
        kCounterKey,
        [self] {
            if (self)
                self->handleHotkey(Qt::Key_J);
        },
        HotKeyReach::otherApplications);
    const int fillStatus = m_layers.hotKeys->registerHotKey(
        kFillKey,
        [self] {
            if (self)
                self->handleHotkey(Qt::Key_Return);
        },
        HotKeyReach::otherApplications);
    // Kept as installed even when the desktop refused a key: asking again every second would not help.
    m_hotkeysInstalled = true;
    if (!m_layers.log)
        return;
    if (counterStatus == 0 && fillStatus == 0) {
        m_layers.log->log(QStringLiteral("native"), QStringLiteral("hotkeyRegistered"));
        return;
    }
    for (const auto& [key, status] :
         {std::pair(QStringLiteral("J"), counterStatus), std::pair(QStringLiteral("Return"), fillStatus)}) {
        if (status != 0) {
            m_layers.log->log(
                QStringLiteral("native"), QStringLiteral("hotkeyRefused"),
                {.level = LogLevel::warn,
                 .fields = {{QStringLiteral("key"), key}, {QStringLiteral("status"), QString::number(status)}}});
        }
    }
}

void NativeShieldCoordinator::handleHotkey(Qt::Key key)
{
    const auto front = m_layers.desktop.workspace ? m_layers.desktop.workspace->frontmostApplication() : std::nullopt;
    if (front && FeishuDesktopQuickReply::isFeishuApp(*front)) {
        if (key == Qt::Key_J)
            openFeishuCounter(*front, true);
        else if (key == Qt::Key_Return && m_counter && m_counter->hasFeishuInput() && m_counter->isPanelShown())
            m_counter->fill();
        return;
    }
    handleNativeHotkey(key);
}

void NativeShieldCoordinator::handleNativeHotkey(Qt::Key key)
{
    const auto app = frontmostClient();
    if (!app || !controller(*app).isStarted())
        return;
    const auto& snapshot = controller(*app).lastSnapshot();
    if (key == Qt::Key_J) {
        if (snapshot && m_session.store().isProtected(snapshot->title, chatSource(*app)))
            openNativeCounter(*app, snapshot->title);
    } else if (key == Qt::Key_Return) {
        if (m_counter && m_counter->isPanelShown())
            m_counter->fill();
    }
}

void NativeShieldCoordinator::openNativeCounter(NativeIMApp app, const QString& title,
                                                const std::optional<QString>& draft)
{
    if (!m_counter)
        return;
    m_counter->setService(m_session.engine().service());
    const NativeShieldController& client = controller(app);
    const std::optional<ConversationSnapshot>& snapshot = client.lastSnapshot();
    const std::optional<CounterContext> context = counterContext(snapshot, title, &client.memory());

    std::optional<NativeComposerBox> input;
    const auto running =
        m_layers.desktop.workspace ? runningApplication(app, *m_layers.desktop.workspace) : std::nullopt;
    if (running && m_layers.desktop.accessibility) {
        const AXElement element = m_layers.desktop.accessibility->applicationElement(running->pid);
        element.setMessagingTimeout(kComposerAppTimeout);
        auto composer = axFocusedTextArea(element);
        if (!composer)
            composer = composerTextArea(element);
        if (composer)
            input = NativeComposerBox{.element = *composer, .pid = running->pid};
    }

    const ShieldSettings& settings = m_session.store().settings();
    std::optional<QStringList> names;
    if (settings.maskNames) {
        QStringList list{title};
        if (snapshot) {
            for (const ConversationMessage& message : snapshot->messages) {
                if (message.sender && !list.mid(1).contains(*message.sender))
                    list.append(*message.sender);
            }
        }
        names = list;
    }

    QString text;
    if (draft)
        text = *draft;
    else if (input)
        text = axStringAttribute(input->element, ax::attr::value).value_or(QString());

    m_counter->setTarget(app, input, nullptr, QString());
    m_counter->open(title, context, text, currentSkin(), settings.lastCounterStyle, names);
}

void NativeShieldCoordinator::openFeishuCounter(const RunningApplication& feishu, bool fromHotKey)
{
    if (!m_trusted || updateRequired())
        return;
    if (m_feishuCounterTask)
        m_feishuCounterTask->cancel();
    const CancellationToken token;
    m_feishuCounterTask = token;
    captureFeishuCounter(QPointer(this), feishu, fromHotKey, token);
}

QCoro::Task<void> NativeShieldCoordinator::captureFeishuCounter(QPointer<NativeShieldCoordinator> self,
                                                                RunningApplication feishu, bool fromHotKey,
                                                                CancellationToken token)
{
    if (!self)
        co_return;
    const FeishuDesktopContext context = self->m_layers.desktop;
    auto exposing = FeishuDesktopQuickReply::accessibleApp(context, feishu, token);
    const std::optional<AXElement> application = co_await exposing;
    if (!self || !application || token.isCancelled())
        co_return;

    if (fromHotKey) {
        // Without a focused chat composer the key means the quick reply to the selected message.
        const auto composer = FeishuDesktopQuickReply::focusedChatComposer(*application);
        if (!composer || !axFrame(*composer)) {
            if (self->onFeishuQuickReply)
                self->onFeishuQuickReply(feishu);
            co_return;
        }
    }
    NativeCounterControl* counter = self->m_counter.get();
    if (!counter)
        co_return;
    const auto capture = FeishuDesktopQuickReply::captureCounter(context, *application, feishu, token);
    if (!capture) {
        self->onFeishuCounterUnavailable();
        co_return;
    }
    self->hideFeishuEntry();
    counter->setService(self->m_session.engine().service());
    const ShieldSettings& settings = self->m_session.store().settings();
    const std::optional<QStringList> names =
        settings.maskNames ? std::optional<QStringList>(capture->names) : std::nullopt;
    counter->setTarget(std::nullopt, std::nullopt, capture->input, capture->draft);
    counter->open(capture->title, capture->context, capture->draft, self->currentSkin(), settings.lastCounterStyle,
                  names);
}

void NativeShieldCoordinator::updateFeishuEntry(bool trusted)
{
    const auto front = m_layers.desktop.workspace ? m_layers.desktop.workspace->frontmostApplication() : std::nullopt;
    if (!trusted || updateRequired() || !front || !FeishuDesktopQuickReply::isFeishuApp(*front) ||
        !m_layers.desktop.accessibility) {
        hideFeishuEntry();
        return;
    }
    if (m_feishuPid != front->pid) {
        m_feishuPid = front->pid;
        m_feishuApp = m_layers.desktop.accessibility->applicationElement(front->pid);
        m_feishuApp->setMessagingTimeout(kFeishuAppTimeout);
    }
    // Without a counter controller the button could open nothing, so it is not offered. The client's
    // tree needs no asking on this desktop: AT-SPI exposes it as it is.
    if (m_counter && !m_counter->hasFeishuInput() && m_feishuApp) {
        if (const auto composer = FeishuDesktopQuickReply::focusedChatComposer(*m_feishuApp)) {
            const auto frame = axFrame(*composer);
            if (frame && frame->width() > kMinimumComposerWidth) {
                showFeishuEntry(*frame, *front);
                return;
            }
        }
    }
    hideFeishuEntry();
}

void NativeShieldCoordinator::showFeishuEntry(const QRectF& composerFrame, const RunningApplication& feishu)
{
    if (!m_feishuEntryModel)
        m_feishuEntryModel = std::make_unique<NativeShieldModel>();
    const QPointer self(this);
    m_feishuEntryModel->setSkin(currentSkin());
    m_feishuEntryModel->setCallbacks({.onRant = [self, feishu] {
        if (self)
            self->openFeishuCounter(feishu, false);
    }});
    if (!m_feishuEntry)
        m_feishuEntry = NativeShieldRantEntryPanel::make(*m_feishuEntryModel);
    m_feishuEntry->update(*m_feishuEntryModel, screenRectFromAX(feishuEntryFrame(composerFrame)));
    if (!m_feishuEntry->isVisible() && m_layers.desktop.workspace && m_layers.desktop.workspace->isActive(feishu))
        m_feishuEntry->show();
    // An unmanaged window has no level of its own: raised at each pass, it floats over the client as a floating
    // panel would.
    if (m_feishuEntry->isVisible())
        m_feishuEntry->raise();
}

void NativeShieldCoordinator::hideFeishuEntry()
{
    if (m_feishuEntry && m_feishuEntry->isVisible())
        m_feishuEntry->hide();
}

} // namespace wexora
