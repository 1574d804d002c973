#include "counter/NativeCounterController.h"

#include "base/EventLog.h"
#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ComposerWriter.h"
#include "chatapps/ConversationTitles.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "counter/CounterOverlayPanel.h"
#include "counter/NativeCounterRules.h"
#include "engine/CounterRedLines.h"
#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "platform/gui/ScreenCoordinates.h"
#include "session/CounterSession.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

namespace wexora {

namespace {

const QString kCounter = QStringLiteral("counter");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QList<CounterScreen> displayScreens()
{
    QList<CounterScreen> screens;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return screens;
    const double primary = primaryScreenHeight();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt's screen geometry has the accessibility frames' top-left origin.
        screens.append({.frame = screenRectFromAX(QRectF(screen->geometry()), primary),
                        .visible = screenRectFromAX(QRectF(screen->availableGeometry()), primary)});
    }
    return screens;
}

} // namespace

NativeCounterController::NativeCounterController(std::shared_ptr<RewriteService> service, CounterStyle style,
                                                 NativeCounterControllerLayers layers, QObject* parent)
    : QObject(parent),
      m_layers(std::move(layers)),
      m_counter(std::make_unique<CounterSession>(std::move(service), style))
{
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &NativeCounterController::checkSentOrCleared);
    // A change of the session is laid out once it has landed, on the next turn of the loop.
    m_layoutSoon.setSingleShot(true);
    m_layoutSoon.setInterval(0);
    connect(&m_layoutSoon, &QTimer::timeout, this, &NativeCounterController::layoutPanel);
}

NativeCounterController::~NativeCounterController()
{
    stopWatch();
    cancelWrite();
}

template <typename T>
void NativeCounterController::publish(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

void NativeCounterController::setService(std::shared_ptr<RewriteService> service)
{
    m_counter->setService(std::move(service));
}

void NativeCounterController::setTarget(std::optional<NativeIMApp> app, std::optional<NativeComposerBox> input,
                                        std::shared_ptr<FeishuDesktopQuickReply::CounterInput> feishuInput,
                                        QString expectedFeishuDraft)
{
    publish(m_app, app);
    m_input = std::move(input);
    m_feishuInput = std::move(feishuInput);
    m_expectedFeishuDraft = std::move(expectedFeishuDraft);
    emit changed();
}

// ---- open and close ----

void NativeCounterController::open(const QString& title, const std::optional<CounterContext>& context,
                                   const QString& draft, const Skin& skin, CounterStyle style,
                                   const std::optional<QStringList>& namesToMask)
{
    cancelWrite();
    m_conversationTitle = title;
    m_skin = skin;
    publish(m_filledText, std::optional<QString>());
    publish(m_filledStyle, std::optional<CounterStyle>());
    m_savedInput.reset();
    m_counter->reset();
    m_counter->setStyle(style);
    m_counter->setMaskNames(namesToMask);
    if (context) {
        setNote(!m_input && !m_feishuInput ? std::optional(kNoComposerNote) : std::nullopt);
        m_counter->start(*context, normalizedComposerDraft(draft));
    } else {
        setNote(m_feishuInput ? kNoFeishuMessageNote : kNoMessageNote);
    }
    publish(m_mode, Mode::panel);
    emit changed();
    logEvent(QStringLiteral("nativeOpened"), source(),
             {{QStringLiteral("style"), toString(m_counter->style())},
              {QStringLiteral("polish"), flag(m_counter->hasOriginalDraft())},
              {QStringLiteral("context"), context ? QString::number(context->earlier.size()) : QStringLiteral("-1")}});
    startWatch();
    layoutPanel();
}

void NativeCounterController::close()
{
    if (m_panel) {
        m_panel->hide();
        // The panel's own close button may be what called: it goes once its click has returned.
        m_panel.release()->deleteLater();
    }
    cancelWrite();
    if (m_feishuInput)
        m_lastContext.reset();
    else if (m_counter->context())
        m_lastContext = m_counter->context();
    m_counter->reset();
    publish(m_mode, Mode::hidden);
    setNote(std::nullopt);
    m_savedInput.reset();
    publish(m_filledText, std::optional<QString>());
    publish(m_filledStyle, std::optional<CounterStyle>());
    m_conversationTitle.reset();
    m_feishuInput.reset();
    m_expectedFeishuDraft.clear();
    stopWatch();
}

void NativeCounterController::reopen()
{
    if (m_isWriting || !m_lastContext)
        return;
    publish(m_filledText, std::optional<QString>());
    publish(m_filledStyle, std::optional<CounterStyle>());
    m_counter->start(*m_lastContext, m_savedInput.value_or(QString()));
    publish(m_mode, Mode::panel);
    logEvent(QStringLiteral("nativeReopened"), source());
    layoutPanel();
}

// ---- fill ----

bool NativeCounterController::canFill() const
{
    return m_counter->canFill() && !m_isWriting && (m_input || m_feishuInput);
}

void NativeCounterController::fill()
{
    if (!canFill() || !m_counter->result())
        return;
    const QString text = m_counter->text();
    const CounterStyle style = m_counter->result()->style;
    if (m_feishuInput) {
        const std::optional<CounterContext> context = m_counter->context();
        const QString expected = m_expectedFeishuDraft;
        const QPointer self(this);
        fillFeishu(text, [self, context, text, style, expected] {
            if (!self)
                return;
            self->m_lastContext = context;
            self->recordFill(text, style, expected);
            if (self->hooks.onFeishuFilled)
                self->hooks.onFeishuFilled(style);
        });
        return;
    }
    if (!m_app)
        return;
    m_lastContext = m_counter->context();
    // Writing over a composer whose text could not be read could destroy what the user typed there.
    const std::optional<QString> previous = readComposer();
    if (!previous) {
        setNote(kUnreadableComposerNote);
        layoutPanel();
        return;
    }
    const NativeIMApp app = *m_app;
    const QPointer self(this);
    writeNative(text, [self, app, text, style, previous = *previous](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->setNote(kFillNotConfirmedNote);
            self->logEvent(QStringLiteral("nativeFillFailed"), chatSource(app), {}, true);
            self->layoutPanel();
            return;
        }
        self->recordFill(text, style, previous);
        if (self->hooks.onFilled)
            self->hooks.onFilled(app, text);
        self->focusComposer();
    });
}

void NativeCounterController::recordFill(const QString& text, CounterStyle style, const QString& previous)
{
    if (!m_savedInput)
        m_savedInput = previous;
    publish(m_filledText, std::optional(text));
    publish(m_filledStyle, std::optional(style));
    setNote(std::nullopt);
    publish(m_mode, Mode::filled);
    m_counter->reset();
    logEvent(QStringLiteral("nativeFilled"), source(),
             {{QStringLiteral("style"), toString(style)},
              {QStringLiteral("len"), QString::number(text::characterCount(text))}});
    layoutPanel();
}

void NativeCounterController::fillFeishu(const QString& text, std::function<void()> completion)
{
    if (m_isWriting || !m_feishuInput)
        return;
    publish(m_isWriting, true);
    const CancellationToken token;
    m_writeTask = token;
    runFeishuWrite(QPointer(this), m_feishuInput, text, normalizedComposerDraft(m_expectedFeishuDraft), token,
                   std::move(completion));
}

QCoro::Task<void> NativeCounterController::runFeishuWrite(QPointer<NativeCounterController> self,
                                                          std::shared_ptr<FeishuDesktopQuickReply::CounterInput> input,
                                                          QString text, QString expected, CancellationToken token,
                                                          std::function<void()> completion)
{
    auto writing = input->fill(text, expected);
    const std::optional<QString> refusal = co_await writing;
    if (!self || token.isCancelled())
        co_return;
    self->m_writeTask.reset();
    self->publish(self->m_isWriting, false);
    if (refusal) {
        self->setNote(*refusal + kFeishuRefusalSuffix);
        self->layoutPanel();
        co_return;
    }
    self->m_expectedFeishuDraft = text;
    completion();
}

void NativeCounterController::cancelWrite()
{
    if (m_writeTask)
        m_writeTask->cancel();
    m_writeTask.reset();
    publish(m_isWriting, false);
}

void NativeCounterController::restoreInput()
{
    if (!m_savedInput) {
        close();
        return;
    }
    const QString saved = *m_savedInput;
    if (m_feishuInput) {
        const QPointer self(this);
        fillFeishu(saved, [self] {
            if (self)
                self->close();
        });
        return;
    }
    const QPointer self(this);
    writeNative(saved, [self, saved](bool ok) {
        if (!self)
            return;
        if (!ok) {
            // The user's own text must not be lost: it stays on the clipboard and the panel stays up.
            if (self->m_layers.pasteboard)
                self->m_layers.pasteboard->setString(saved);
            self->setNote(kRestoreFailedNote);
            self->layoutPanel();
            return;
        }
        self->focusComposer();
        self->close();
    });
}

// ---- the composer ----

std::optional<QString> NativeCounterController::readComposer() const
{
    if (!m_input)
        return std::nullopt;
    return axStringAttribute(m_input->element, ax::attr::value);
}

void NativeCounterController::writeNative(const QString& text, std::function<void(bool)> completion)
{
    if (m_isWriting)
        return;
    if (!m_input) {
        completion(false);
        return;
    }
    publish(m_isWriting, true);
    const CancellationToken token;
    m_writeTask = token;
    runNativeWrite(QPointer(this), m_input->element, text, token, std::move(completion));
}

QCoro::Task<void> NativeCounterController::runNativeWrite(QPointer<NativeCounterController> self, AXElement composer,
                                                          QString text, CancellationToken token,
                                                          std::function<void(bool)> completion)
{
    auto writing = writeComposerText({.keys = self->m_layers.keys, .pasteboard = self->m_layers.pasteboard}, text,
                                     composer, token);
    const bool ok = co_await writing;
    if (!self || token.isCancelled())
        co_return;
    self->m_writeTask.reset();
    self->publish(self->m_isWriting, false);
    completion(ok);
}

std::optional<RunningApplication> NativeCounterController::runningClient() const
{
    if (!m_layers.workspace)
        return std::nullopt;
    if (m_app) {
        if (auto running = runningApplication(*m_app, *m_layers.workspace);
            running && (!m_input || running->pid == m_input->pid))
            return running;
    }
    if (m_input) {
        for (const RunningApplication& running : m_layers.workspace->runningApplications()) {
            if (running.pid == m_input->pid)
                return running;
        }
    }
    return std::nullopt;
}

void NativeCounterController::focusComposer() const
{
    if (!m_input)
        return;
    if (const auto running = runningClient())
        m_layers.workspace->activate(*running);
    axSetAttribute(m_input->element, ax::attr::focused, AXValue(true));
}

// ---- the watch ----

void NativeCounterController::startWatch()
{
    if (!m_layers.showsWindows || m_watch.isActive())
        return;
    m_layoutObservation = connect(m_counter.get(), &CounterSession::changed, &m_layoutSoon,
                                  static_cast<void (QTimer::*)()>(&QTimer::start));
    if (m_layers.workspace) {
        const QPointer self(this);
        m_activationObservation = m_layers.workspace->addObserver({.didActivate = [self](const RunningApplication&) {
            if (self)
                self->layoutPanel();
        }});
    }
    m_watch.start();
}

void NativeCounterController::stopWatch()
{
    m_watch.stop();
    m_layoutSoon.stop();
    disconnect(m_layoutObservation);
    if (m_activationObservation != 0 && m_layers.workspace)
        m_layers.workspace->removeObserver(m_activationObservation);
    m_activationObservation = 0;
}

void NativeCounterController::checkSentOrCleared()
{
    if (m_mode == Mode::hidden || m_isWriting)
        return;
    if (m_feishuInput) {
        const auto revalidated = m_feishuInput->target().revalidate(m_feishuInput->app());
        if (!m_feishuInput->isRunning() || !revalidated) {
            close();
            return;
        }
        const std::optional<AXElement> composer = m_feishuInput->target().composer;
        if (m_mode == Mode::filled && composer) {
            if (const auto value = axStringAttribute(*composer, ax::attr::value)) {
                if (FeishuDesktopQuickReply::composerIsEmpty(*composer, *value)) {
                    close();
                    return;
                }
            }
        }
        layoutPanel();
        return;
    }
    if (m_mode == Mode::filled && m_input) {
        // An unreadable composer says nothing about whether the text was sent.
        if (const std::optional<QString> value = readComposer()) {
            if (normalizedComposerDraft(*value).isEmpty()) {
                logEvent(QStringLiteral("nativeSentOrCleared"),
                         m_app == NativeIMApp::wecom ? ChatSource::wecom : ChatSource::dingtalk);
                close();
                return;
            }
        }
    }
    layoutPanel();
}

void NativeCounterController::conversationChanged(NativeIMApp app, const std::optional<QString>& title)
{
    if (m_mode == Mode::hidden || m_feishuInput || (m_app && *m_app != app))
        return;
    if (title && m_conversationTitle && !conversationTitleChanged(*m_conversationTitle, title))
        return;
    close();
}

void NativeCounterController::setWindowDragHidden(bool hidden, NativeIMApp app)
{
    if (hidden)
        m_windowDragHidden.insert(app);
    else
        m_windowDragHidden.erase(app);
    if (m_app == app)
        layoutPanel();
}

// ---- layout ----

bool NativeCounterController::isTargetFrontmost() const
{
    if (!m_layers.workspace)
        return false;
    if (m_feishuInput)
        return m_layers.workspace->isActive(m_feishuInput->running()) || m_layers.workspace->isSelfActive();
    if (!m_app)
        return false;
    const auto running = runningClient();
    const auto front = m_layers.workspace->frontmostApplication();
    if (running && front && front->pid == running->pid)
        return true;
    return m_layers.workspace->isSelfActive() && m_panel && m_panel->isActiveWindow();
}

std::optional<QRectF> NativeCounterController::anchorFrame() const
{
    if (m_feishuInput) {
        if (const auto frame = m_feishuInput->frame())
            return frame;
    }
    if (m_input) {
        if (const auto frame = axFrame(m_input->element))
            return frame;
    }
    if (m_feishuInput || !m_app || !m_layers.accessibility)
        return std::nullopt;
    const auto running = runningClient();
    if (!running)
        return std::nullopt;
    const AXElement application = m_layers.accessibility->applicationElement(running->pid);
    std::optional<AXElement> window = axElementAttribute(application, ax::attr::mainWindow);
    if (!window)
        window = axElementAttribute(application, ax::attr::focusedWindow);
    if (!window || axIsMinimized(*window).value_or(false))
        return std::nullopt;
    const auto frame = axFrame(*window);
    return frame ? std::optional(estimatedComposerFrame(*frame)) : std::nullopt;
}

QList<CounterScreen> NativeCounterController::screens() const
{
    return m_layers.screens ? m_layers.screens() : displayScreens();
}

void NativeCounterController::layoutPanel()
{
    if (!m_layers.showsWindows)
        return;
    const auto hide = [this] {
        if (m_panel && m_panel->isVisible())
            m_panel->hide();
    };
    if (m_mode == Mode::hidden || (m_app && m_windowDragHidden.contains(*m_app)) || !isTargetFrontmost()) {
        hide();
        return;
    }
    const std::optional<QRectF> anchorAX = anchorFrame();
    if (!anchorAX || anchorAX->width() <= kCounterAnchorMinimumWidth) {
        hide();
        return;
    }
    const QList<CounterScreen> all = screens();
    if (all.isEmpty()) {
        hide();
        return;
    }
    double primary = 0;
    for (const CounterScreen& screen : all) {
        // The first screen's top edge is the height accessibility frames are flipped with.
        primary = screen.frame.bottom();
        break;
    }
    const QRectF anchor = screenRectFromAX(*anchorAX, primary);
    CounterScreen screen = all.first();
    for (const CounterScreen& candidate : all) {
        if (candidate.frame.contains(anchor.center())) {
            screen = candidate;
            break;
        }
    }
    if (!m_panel)
        m_panel = std::make_unique<CounterOverlayPanel>(*this);
    m_panel->setAllowsKey(m_mode == Mode::panel && !findPlaceholders(m_counter->text()).isEmpty());
    const double width = counterPanelWidth(anchor.width(), screen.visible.width());
    const auto fittingHeight = [&] {
        const int fitting = m_panel->heightForWidth(static_cast<int>(std::round(width)));
        return std::min(screen.visible.height(), std::ceil(static_cast<double>(fitting)));
    };
    double height = fittingHeight();
    if (height <= 0)
        return;
    m_panel->place(axRectFromScreen(counterPanelFrame(anchor, width, height, screen.visible), primary).toAlignedRect());
    // A panel shown for the first time measures its rows only once they are polished: measure again.
    if (const double settled = fittingHeight(); settled > 0 && settled != height) {
        height = settled;
        m_panel->place(
            axRectFromScreen(counterPanelFrame(anchor, width, height, screen.visible), primary).toAlignedRect());
    }
}

// ---- log ----

ChatSource NativeCounterController::source() const
{
    if (m_feishuInput)
        return ChatSource::feishu;
    return m_app == NativeIMApp::wecom ? ChatSource::wecom : ChatSource::dingtalk;
}

void NativeCounterController::logEvent(const QString& name, std::optional<ChatSource> platform,
                                       QMap<QString, QString> fields, bool warn)
{
    if (!m_layers.log)
        return;
    m_layers.log->log(kCounter, name,
                      {.level = warn ? LogLevel::warn : LogLevel::info, .platform = platform, .fields = fields});
}

} // namespace wexora
