#include "chatapps/FeishuDesktopQuickReply.h"

#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "platform/AXNames.h"

#include <chrono>

namespace wexora::FeishuDesktopQuickReply {

namespace {

using namespace std::chrono_literals;

const QString kListItems = QStringLiteral("list_items");
const QString kRowWrapper = QStringLiteral("messageList-row-wrapper");
const QString kEditorKit = QStringLiteral("editor-kit-container");

using Match = std::function<bool(const AXElement&, const QStringList&)>;

QList<AXElement> boundedSearch(const AXElement& root, double deadlineSeconds, const Match& match)
{
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadlineSeconds));
    QList<AXElement> stack = axElementsAttribute(root, ax::attr::children);
    std::reverse(stack.begin(), stack.end());
    QList<AXElement> matches;
    for (int taken = 0; taken < kSearchLimit; ++taken) {
        if (stack.isEmpty()) {
            return matches;
        }
        const AXElement element = stack.takeLast();
        if (std::chrono::steady_clock::now() >= deadline) {
            return {};
        }
        const QStringList classes = classList(element);
        if (match(element, classes)) {
            matches.append(element);
            continue;
        }
        if (classes.contains(kListItems) || classes.contains(kRowWrapper)) {
            continue;
        }
        QList<AXElement> children = axElementsAttribute(element, ax::attr::children);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.append(*it);
        }
    }
    // The limit ran out with elements still to examine: a partial answer would mislead.
    return stack.isEmpty() ? matches : QList<AXElement>{};
}

// Calls `visit` for the element and its parents, at most `limit` elements; stops when it answers true.
template <typename Visit>
std::optional<AXElement> walkUp(const AXElement& start, int limit, Visit&& visit)
{
    std::optional<AXElement> current = start;
    for (int tested = 0; tested < limit && current; ++tested) {
        if (visit(*current)) {
            return current;
        }
        current = axElementAttribute(*current, ax::attr::parent);
    }
    return std::nullopt;
}

} // namespace

bool isFeishuApp(const RunningApplication& application)
{
    return application.bundleIdentifier == QLatin1String(kBundleIdentifier);
}

void openFeishuApp(const FeishuDesktopContext& context)
{
    Workspace& workspace = *context.workspace;
    for (const RunningApplication& application : workspace.runningApplications()) {
        if (!workspace.isTerminated(application) && isFeishuApp(application)) {
            workspace.activate(application);
            return;
        }
    }
    if (const auto location = workspace.applicationLocation(QString::fromLatin1(kBundleIdentifier))) {
        workspace.openApplication(*location);
    }
}

QCoro::Task<bool> activate(FeishuDesktopContext context, RunningApplication application, CancellationToken token)
{
    Workspace& workspace = *context.workspace;
    if (!workspace.isActive(application) && workspace.isSelfActive()) {
        workspace.activate(application);
        for (int wait = 0; wait < 8; ++wait) {
            auto sleep = cancellableSleep(40ms, token);
            co_await sleep;
            if (workspace.isActive(application) || !workspace.isSelfActive() || token.isCancelled()) {
                break;
            }
        }
    }
    co_return workspace.isActive(application) && !token.isCancelled();
}

QCoro::Task<std::optional<AXElement>> accessibleApp(FeishuDesktopContext context, RunningApplication application,
                                                    CancellationToken token)
{
    if (!context.accessibility->isProcessTrusted() || !isFeishuApp(application) ||
        context.workspace->isTerminated(application)) {
        co_return std::nullopt;
    }
    auto activation = activate(context, application, token);
    if (!co_await activation) {
        co_return std::nullopt;
    }
    const AXElement app = context.accessibility->applicationElement(application.pid);
    app.setMessagingTimeout(kAppTimeout);
    if (!webArea(app)) {
        // Electron builds its web tree for assistive clients that ask for it.
        axSetAttribute(app, ax::attr::enhancedUserInterface, true);
        for (int wait = 0; wait < 12; ++wait) {
            auto sleep = cancellableSleep(200ms, token);
            co_await sleep;
            if (token.isCancelled() || !context.workspace->isActive(application)) {
                co_return std::nullopt;
            }
            if (webArea(app)) {
                break;
            }
        }
    }
    if (token.isCancelled() || !context.workspace->isActive(application)) {
        co_return std::nullopt;
    }
    co_return app;
}

std::optional<AXElement> webArea(const AXElement& application)
{
    const auto focused = axElementAttribute(application, ax::attr::focusedUIElement);
    if (!focused) {
        return std::nullopt;
    }
    return walkUp(*focused, kAncestorWalkLimit, [](const AXElement& element) {
        return axStringAttribute(element, ax::attr::role) == ax::role::webArea;
    });
}

std::optional<AXElement> standardWindow(const AXElement& application)
{
    auto window = axElementAttribute(application, ax::attr::focusedWindow);
    if (!window) {
        window = axElementAttribute(application, ax::attr::mainWindow);
    }
    if (!window) {
        window = axElementAttribute(application, ax::attr::focusedWindow);
    }
    if (!window) {
        return std::nullopt;
    }
    if (axBoolAttribute(*window, ax::attr::minimized) != false ||
        axStringAttribute(*window, ax::attr::subrole) != ax::subrole::standardWindow) {
        return std::nullopt;
    }
    return window;
}

QStringList classList(const AXElement& element)
{
    return axStringListAttribute(element, ax::attr::domClassList);
}

std::optional<MessageDirection> directionFromClasses(const QStringList& classes)
{
    const bool self = classes.contains(QStringLiteral("message-self")) || classes.contains(QStringLiteral("is-self"));
    const bool other = classes.contains(QStringLiteral("message-not-self")) ||
                       classes.contains(QStringLiteral("message-other")) ||
                       classes.contains(QStringLiteral("is-other"));
    if (other && !self) {
        return MessageDirection::incoming;
    }
    if (self && !other) {
        return MessageDirection::outgoing;
    }
    return std::nullopt;
}

std::optional<MessageDirection> messageDirection(const AXElement& message, const AXElement& row)
{
    QStringList combined;
    bool reachedRow = false;
    walkUp(message, kDirectionWalkLimit, [&](const AXElement& element) {
        combined.append(classList(element));
        reachedRow = element == row;
        return reachedRow;
    });
    if (!reachedRow) {
        return std::nullopt;
    }
    return directionFromClasses(combined);
}

std::optional<QString> chatName(const AXElement& container, double deadlineSeconds)
{
    const QList<AXElement> names = chatNameElements(container, deadlineSeconds);
    if (names.size() != 1) {
        return std::nullopt;
    }
    const QList<AXElement> texts = staticTexts(names.first(), deadlineSeconds);
    if (texts.isEmpty()) {
        return std::nullopt;
    }
    const auto value = axStringAttribute(texts.first(), ax::attr::value);
    if (!value) {
        return std::nullopt;
    }
    const QString title = text::trimmedWhitespaceAndNewlines(*value);
    if (title.isEmpty()) {
        return std::nullopt;
    }
    return title;
}

bool isChatEditor(const AXElement& element)
{
    return axStringAttribute(element, ax::attr::role) == ax::role::textArea &&
           classList(element).contains(kEditorKit) && nearestWithClass(element, kChatEditor) &&
           axIsSettable(element, ax::attr::value);
}

std::optional<AXElement> focusedChatComposer(const AXElement& application)
{
    const auto focused = axElementAttribute(application, ax::attr::focusedUIElement);
    if (!focused || !isChatEditor(*focused) || !nearestWithClass(*focused, QStringLiteral("chatContainer"))) {
        return std::nullopt;
    }
    return focused;
}

bool isPaneComposer(const AXElement& element, const AXElement& content, const AXElement& container)
{
    if (!isChatEditor(element)) {
        return false;
    }
    const auto nearest = nearestWithClass(element, QStringLiteral("chatSidebar_content"));
    if (!nearest || !(*nearest == content)) {
        return false;
    }
    const auto frame = axFrame(element);
    const auto containerFrame = axFrame(container);
    return frame && containerFrame && frame->height() > 1 && frame->width() > 1 && containerFrame->intersects(*frame);
}

std::optional<AXElement> composerForRow(const AXElement& row, const AXElement& container)
{
    const auto content = nearestWithClass(row, QStringLiteral("chatSidebar_content"));
    if (!content) {
        return std::nullopt;
    }
    const QList<AXElement> found = paneComposers(*content, kSearchDeadline, *content, container);
    if (found.size() != 1) {
        return std::nullopt;
    }
    return found.first();
}

bool composerIsEmpty(const AXElement& composer, const QString& value)
{
    const QList<AXElement> children = axElementsAttribute(composer, ax::attr::children);
    if (value.isEmpty()) {
        return children.isEmpty();
    }
    if (children.size() != 1) {
        return false;
    }
    const auto lines = axValue(children.first(), ax::attr::children);
    if (!lines || !std::holds_alternative<QList<AXElement>>(*lines)) {
        return false;
    }
    const auto& texts = std::get<QList<AXElement>>(*lines);
    if (texts.size() != 4) {
        return false;
    }
    QString placeholder;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (axStringAttribute(texts[i], ax::attr::role) != ax::role::staticText) {
            return false;
        }
        const auto lineValue = axStringAttribute(texts[i], ax::attr::value);
        if (!lineValue) {
            return false;
        }
        if (i == 0) {
            if (lineValue->isEmpty()) {
                return false;
            }
            placeholder = *lineValue;
        } else if (*lineValue != QString(kZeroWidthSpace)) {
            return false;
        }
    }
    const QString line = QStringLiteral("\n") + kZeroWidthSpace;
    if (value != placeholder + line + line + line) {
        return false;
    }
    const auto backend = texts.first().backend();
    if (!backend) {
        return false;
    }
    const auto settable = backend->isAttributeSettable(texts.first(), ax::attr::value);
    return settable && !*settable;
}

std::optional<bool> sendsWithCommandEnter(const QStringList& hintClasses, const QString& hintText)
{
    const QString text = hintText.toLower();
    const bool enterHint = hintClasses.contains(QStringLiteral("editor__tip--enter"));
    const auto containsAny = [&text](std::initializer_list<const char16_t*> needles) {
        for (const char16_t* needle : needles) {
            if (text.contains(QStringView(needle))) {
                return true;
            }
        }
        return false;
    };
    if (containsAny({u"shift", u"⇧"})) {
        return false;
    }
    if (!containsAny({u"enter", u"return", u"回车"})) {
        return enterHint ? std::optional<bool>(false) : std::nullopt;
    }
    if (containsAny({u"command", u"⌘", u"ctrl"})) {
        return false;
    }
    if (containsAny({u"换行", u"new line", u"line break"})) {
        return true;
    }
    return enterHint ? std::optional<bool>(false) : std::nullopt;
}

QString childValuesText(const AXElement& element)
{
    QStringList parts;
    for (const AXElement& child : axElementsAttribute(element, ax::attr::children)) {
        if (const auto value = axStringAttribute(child, ax::attr::value)) {
            parts.append(*value);
        }
    }
    return parts.join(QLatin1Char(' '));
}

bool hasMarkedText(const AXElement& element)
{
    const auto range = axRangeAttribute(element, ax::attr::markedTextRange);
    return range && range->length > 0;
}

std::optional<QRectF> selectionBounds(const AXElement& web)
{
    const auto marker = axValue(web, ax::attr::selectedTextMarkerRange);
    if (!marker) {
        return std::nullopt;
    }
    const auto bounds = axParameterizedRect(web, ax::param::boundsForTextMarkerRange, *marker);
    if (!bounds || bounds->width() <= 0 || bounds->height() <= 0) {
        return std::nullopt;
    }
    return bounds;
}

std::optional<AXElement> messageRowAt(const AXElement& application, const QRectF& rect)
{
    const auto hit = axElementAtPosition(application, rect.center());
    if (!hit) {
        return std::nullopt;
    }
    const auto row = nearestWithClass(*hit, kRowWrapper);
    if (!row) {
        return std::nullopt;
    }
    const auto frame = axFrame(*row);
    if (!frame || !frame->adjusted(-1, -1, 1, 1).contains(rect)) {
        return std::nullopt;
    }
    return row;
}

QList<AXElement> visibleMessageRows(const AXElement& content)
{
    const QList<AXElement> lists = elementsWithClass(content, kSearchDeadline, kListItems);
    if (lists.size() != 1) {
        return {};
    }
    const auto viewport = axElementAttribute(lists.first(), ax::attr::parent);
    const auto viewportFrame = viewport ? axFrame(*viewport) : std::nullopt;
    if (!viewportFrame) {
        return {};
    }
    QList<AXElement> rows;
    for (const AXElement& child : axElementsAttribute(lists.first(), ax::attr::children)) {
        if (!classList(child).contains(kRowWrapper)) {
            continue;
        }
        const auto frame = axFrame(child);
        if (frame && frame->intersected(*viewportFrame).height() > 1) {
            rows.append(child);
        }
    }
    return rows;
}

bool isSenderNameClassList(const QStringList& classes)
{
    for (const QString& name : classes) {
        const QString lower = name.toLower();
        if (lower.contains(QStringLiteral("sender-name")) || lower == QStringLiteral("sendername")) {
            return true;
        }
    }
    return false;
}

std::optional<AXElement> nearestWithClass(const AXElement& element, const QString& className, int limit)
{
    return walkUp(element, limit, [&](const AXElement& current) { return classList(current).contains(className); });
}

bool walkReaches(const AXElement& element, const AXElement& target, int limit)
{
    return walkUp(element, limit, [&](const AXElement& current) { return current == target; }).has_value();
}

QList<AXElement> chatNameElements(const AXElement& root, double deadlineSeconds)
{
    return boundedSearch(root, deadlineSeconds, [](const AXElement&, const QStringList& classes) {
        return classes.contains(QStringLiteral("chatWindow_chatName"));
    });
}

QList<AXElement> paneComposers(const AXElement& root, double deadlineSeconds, const AXElement& content,
                               const AXElement& container)
{
    return boundedSearch(root, deadlineSeconds, [&](const AXElement& element, const QStringList&) {
        return isPaneComposer(element, content, container);
    });
}

QList<AXElement> editorComposers(const AXElement& root, double deadlineSeconds)
{
    return boundedSearch(root, deadlineSeconds, [](const AXElement& element, const QStringList& classes) {
        return classes.contains(kEditorKit) && isChatEditor(element);
    });
}

QList<AXElement> elementsWithClass(const AXElement& root, double deadlineSeconds, const QString& className)
{
    return boundedSearch(root, deadlineSeconds,
                         [&](const AXElement&, const QStringList& classes) { return classes.contains(className); });
}

QList<AXElement> messageTextElements(const AXElement& root, double deadlineSeconds)
{
    return boundedSearch(root, deadlineSeconds, [](const AXElement&, const QStringList& classes) {
        return classes.contains(QStringLiteral("message-text")) ||
               classes.contains(QStringLiteral("message-section-left"));
    });
}

QList<AXElement> staticTexts(const AXElement& root, double deadlineSeconds)
{
    return boundedSearch(root, deadlineSeconds, [](const AXElement& element, const QStringList&) {
        return axStringAttribute(element, ax::attr::role) == ax::role::staticText;
    });
}

QList<AXElement> senderNameElements(const AXElement& root, double deadlineSeconds)
{
    return boundedSearch(root, deadlineSeconds,
                         [](const AXElement&, const QStringList& classes) { return isSenderNameClassList(classes); });
}

} // namespace wexora::FeishuDesktopQuickReply
