#include "chatapps/FeishuDesktopSelection.h"

#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationDays.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "platform/AXNames.h"

#include <QtCore/QSet>

namespace wexora::FeishuDesktopQuickReply {

namespace {

const QString kChatContainer = QStringLiteral("chatContainer");
const QString kMessageItem = QStringLiteral("js-message-item");

bool sameElement(const std::optional<AXElement>& a, const AXElement& b)
{
    return a && *a == b;
}

} // namespace

std::optional<AXElement> Selection::revalidate(const AXElement& application) const
{
    const auto backend = application.backend();
    if (!backend || !backend->isProcessTrusted()) {
        return std::nullopt;
    }
    const auto current = standardWindow(application);
    if (!current || !(*current == window) || !walkReaches(pane, *current)) {
        return std::nullopt;
    }
    const auto currentTitle = chatName(pane, kSearchDeadline);
    if (!currentTitle || !text::canonicallyEqual(*currentTitle, title)) {
        return std::nullopt;
    }
    if (message && !sameElement(nearestWithClass(*message, kChatContainer), pane)) {
        return std::nullopt;
    }
    if (composer) {
        const auto composerFrame = axFrame(*composer);
        const auto paneFrame = axFrame(pane);
        if (!composerFrame || !paneFrame || composerFrame->height() <= 1 || composerFrame->width() <= 1 ||
            !paneFrame->intersects(*composerFrame) || !sameElement(nearestWithClass(*composer, kChatContainer), pane)) {
            return std::nullopt;
        }
    }
    return current;
}

CounterInput::CounterInput(FeishuDesktopContext context, Selection target, AXElement app, RunningApplication running,
                           CancellationToken token)
    : m_context(std::move(context)),
      m_target(std::move(target)),
      m_app(std::move(app)),
      m_running(std::move(running)),
      m_token(std::move(token))
{}

std::optional<QRectF> CounterInput::frame() const
{
    return m_target.composer ? axFrame(*m_target.composer) : std::nullopt;
}

QString CounterInput::title() const
{
    return m_target.title;
}

bool CounterInput::isRunning() const
{
    return !m_context.workspace->isTerminated(m_running);
}

std::optional<QString> CounterInput::read() const
{
    if (!isRunning() || !m_target.revalidate(m_app) || !m_target.composer) {
        return std::nullopt;
    }
    return normalizedComposerText(*m_target.composer);
}

QCoro::Task<std::optional<QString>> CounterInput::fill(QString text, QString originalDraft)
{
    // Members are copied first: the panel may drop this input while the task waits.
    const FeishuDesktopContext context = m_context;
    const Selection target = m_target;
    const AXElement app = m_app;
    const RunningApplication running = m_running;
    const CancellationToken token = m_token;
    auto activation = activate(context, running, token);
    if (!co_await activation) {
        co_return QStringLiteral("飞书不在前台，没有放入");
    }
    auto write = putBack(context, text, app, strippedComposerText(originalDraft), target, token);
    co_return co_await write;
}

std::optional<Selection> readSelection(const AXElement& application)
{
    const auto window = standardWindow(application);
    const auto web = window ? webArea(application) : std::nullopt;
    if (!web) {
        return std::nullopt;
    }
    const auto selected = axStringAttribute(*web, ax::attr::selectedText);
    if (!selected) {
        return std::nullopt;
    }
    const QString selectedText = text::trimmedWhitespaceAndNewlines(*selected);
    if (selectedText.isEmpty()) {
        return std::nullopt;
    }
    const auto bounds = selectionBounds(*web);
    const auto row = bounds ? messageRowAt(application, *bounds) : std::nullopt;
    if (!row) {
        return std::nullopt;
    }
    const QList<AXElement> items = elementsWithClass(*row, kSearchDeadline, kMessageItem);
    if (items.size() != 1 || messageDirection(items.first(), *row) != MessageDirection::incoming) {
        return std::nullopt;
    }
    if (!walkReaches(*row, *web)) {
        return std::nullopt;
    }
    const auto pane = nearestWithClass(*row, kChatContainer);
    if (!pane || !walkReaches(*pane, *window)) {
        return std::nullopt;
    }
    const auto title = chatName(*pane, kSearchDeadline);
    if (!title) {
        return std::nullopt;
    }
    return Selection{*title, selectedText, *window, *pane, *row, composerForRow(*row, *pane)};
}

QCoro::Task<std::optional<QuickReplyContext>> quickReplyContext(FeishuDesktopContext context,
                                                                RunningApplication running, CancellationToken token)
{
    auto exposing = accessibleApp(context, running, token);
    const std::optional<AXElement> app = co_await exposing;
    if (!app) {
        co_return std::nullopt;
    }
    const auto selection = readSelection(*app);
    if (!selection) {
        co_return std::nullopt;
    }
    QuickReplyContext result;
    result.sourceLabel = QString::fromUtf8(kSourceLabel);
    result.conversationTitle = selection->title;
    result.original = selection->text;
    if (selection->composer) {
        result.putBack = [context, running, selection = *selection, app = *app,
                          token](QString text) -> QCoro::Task<PutBackOutcome> {
            auto write = quickReplyPutBack(context, text, running, selection, app, token);
            const std::optional<QString> refusal = co_await write;
            co_return refusal ? PutBackOutcome::refused(*refusal) : PutBackOutcome::filled();
        };
    }
    co_return result;
}

std::optional<CounterCapture> captureCounter(const FeishuDesktopContext& context, const AXElement& application,
                                             const RunningApplication& running, CancellationToken token)
{
    const auto window = standardWindow(application);
    const auto composer = window ? focusedChatComposer(application) : std::nullopt;
    if (!composer) {
        return std::nullopt;
    }
    const auto pane = nearestWithClass(*composer, kChatContainer);
    if (!pane || !walkReaches(*pane, *window)) {
        return std::nullopt;
    }
    const auto content = nearestWithClass(*composer, QStringLiteral("chatSidebar_content"));
    if (!content) {
        return std::nullopt;
    }
    const auto title = chatName(*pane, kSearchDeadline);
    if (!title) {
        return std::nullopt;
    }
    const auto value = axStringAttribute(*composer, ax::attr::value);
    if (!value) {
        return std::nullopt;
    }
    const auto draft = normalizedComposerValue(*composer, *value);
    if (!draft) {
        return std::nullopt;
    }
    const QList<AXElement> rows = visibleMessageRows(*content);
    QList<ContextLine> lines;
    for (qsizetype i = std::max<qsizetype>(0, rows.size() - kCounterRowLimit); i < rows.size(); ++i) {
        if (auto line = readMessageRow(rows[i])) {
            lines.append(std::move(*line));
        }
    }
    QStringList names{*title};
    QSet<QString> seen;
    for (const ContextLine& line : lines) {
        if (line.sender && !seen.contains(*line.sender)) {
            seen.insert(*line.sender);
            names.append(*line.sender);
        }
    }
    CounterCapture capture;
    capture.title = *title;
    capture.context = counterContext(lines, *title, *draft);
    capture.draft = *draft;
    capture.names = names;
    Selection target{
        *title,   QString(), *window, *pane, rows.isEmpty() ? std::nullopt : std::optional<AXElement>(rows.last()),
        *composer};
    capture.input = std::make_shared<CounterInput>(context, std::move(target), application, running, token);
    return capture;
}

std::optional<ContextLine> readMessageRow(const AXElement& row)
{
    const QList<AXElement> items = elementsWithClass(row, kSearchDeadline, kMessageItem);
    if (items.size() != 1) {
        return std::nullopt;
    }
    const AXElement& item = items.first();
    const auto direction = messageDirection(item, row);
    if (!direction) {
        return std::nullopt;
    }
    QStringList parts;
    for (const AXElement& element : messageTextElements(item, kSearchDeadline)) {
        if (const auto value = axStringAttribute(element, ax::attr::value)) {
            parts.append(*value);
        }
    }
    for (const AXElement& element : staticTexts(item, kSearchDeadline)) {
        if (const auto value = axStringAttribute(element, ax::attr::value)) {
            parts.append(*value);
        }
    }
    const QString joined = text::trimmedWhitespaceAndNewlines(parts.join(QLatin1Char(' ')));
    if (joined.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> sender;
    if (*direction == MessageDirection::incoming) {
        const QList<AXElement> names = senderNameElements(item, kSearchDeadline);
        if (!names.isEmpty()) {
            sender = senderName(names.first());
        }
    }
    ContextLine line;
    line.id = axStringAttribute(item, ax::attr::domIdentifier).value_or(QString());
    line.text = text::prefixCharacters(joined, kLineCharacterLimit);
    line.direction = *direction;
    line.sender = sender;
    return line;
}

std::optional<QString> senderName(const AXElement& element)
{
    if (auto value = axStringAttribute(element, ax::attr::value)) {
        return value;
    }
    const QList<AXElement> texts = staticTexts(element, kSearchDeadline);
    if (texts.isEmpty()) {
        return std::nullopt;
    }
    return axStringAttribute(texts.first(), ax::attr::value);
}

std::optional<CounterContext> counterContext(const QList<ContextLine>& lines, const QString& fallbackSender,
                                             const QString& draft)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const ContextLine& answered = lines[i];
        if (answered.direction != MessageDirection::incoming) {
            continue;
        }
        CounterContext context;
        context.incoming = answered.text;
        context.sender = answered.sender ? answered.sender : std::optional<QString>(fallbackSender);
        context.earlier = earlierLines(answered, lines.first(i), kEarlierLineLimit);
        return context;
    }
    if (!text::isBlank(draft)) {
        return CounterContext{};
    }
    return std::nullopt;
}

} // namespace wexora::FeishuDesktopQuickReply
