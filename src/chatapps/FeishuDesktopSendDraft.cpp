#include "chatapps/FeishuDesktopSendDraft.h"

#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "platform/AXNames.h"
#include "platform/Keys.h"

namespace wexora::FeishuDesktopQuickReply {

namespace {

// The modifiers that decide whether the key sends; keypad and group switch do not.
constexpr Qt::KeyboardModifiers kDecidingModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

std::optional<AXElement> composerFromClick(const FeishuDesktopContext& context, qint32 pid, const AXElement& app,
                                           QPointF point)
{
    if (!context.windows || topWindowOwnerPID(*context.windows, point) != pid) {
        return std::nullopt;
    }
    const auto hit = axElementAtPosition(app, point);
    if (!hit) {
        return std::nullopt;
    }
    std::optional<AXElement> button;
    std::optional<AXElement> current = hit;
    for (int tested = 0; tested < kSendButtonWalkLimit && current; ++tested) {
        const QStringList classes = classList(*current);
        if (classes.contains(QStringLiteral("send-button-container")) &&
            !classes.contains(QStringLiteral("send-button-container--disable")) &&
            axStringAttribute(*current, ax::attr::role) == ax::role::button) {
            button = current;
            break;
        }
        current = axElementAttribute(*current, ax::attr::parent);
    }
    if (!button || axBoolAttribute(*button, ax::attr::enabled) == false) {
        return std::nullopt;
    }
    const auto editor = nearestWithClass(*button, kChatEditor);
    if (!editor) {
        return std::nullopt;
    }
    const QList<AXElement> composers = editorComposers(*editor, kSendSearchDeadline);
    if (composers.size() != 1) {
        return std::nullopt;
    }
    return composers.first();
}

std::optional<AXElement> composerFromKey(const AXElement& app, Qt::KeyboardModifiers modifiers)
{
    const auto composer = focusedChatComposer(app);
    if (!composer) {
        return std::nullopt;
    }
    const auto editor = nearestWithClass(*composer, kChatEditor);
    const auto parent = editor ? axElementAttribute(*editor, ax::attr::parent) : std::nullopt;
    if (!parent) {
        return std::nullopt;
    }
    const auto children = axValue(*parent, ax::attr::children);
    if (!children || !std::holds_alternative<QList<AXElement>>(*children)) {
        return std::nullopt;
    }
    std::optional<AXElement> hint;
    QStringList hintClasses;
    for (const AXElement& child : std::get<QList<AXElement>>(*children)) {
        const QStringList classes = classList(child);
        if (std::any_of(classes.begin(), classes.end(),
                        [](const QString& name) { return name.startsWith(QStringLiteral("editor__tip--")); })) {
            hint = child;
            hintClasses = classes;
            break;
        }
    }
    if (!hint) {
        return std::nullopt;
    }
    const auto commandEnter = sendsWithCommandEnter(hintClasses, childValuesText(*hint));
    if (!commandEnter) {
        return std::nullopt;
    }
    const Qt::KeyboardModifiers held = modifiers & kDecidingModifiers;
    if (held != (*commandEnter ? Qt::KeyboardModifiers(kCommandModifier) : Qt::NoModifier)) {
        return std::nullopt;
    }
    if (hasMarkedText(*composer)) {
        return std::nullopt;
    }
    return composer;
}

} // namespace

std::optional<SendDraft> captureSendDraft(const FeishuDesktopContext& context, qint32 pid, const SendTrigger& trigger)
{
    const AXElement app = context.accessibility->applicationElement(pid);
    app.setMessagingTimeout(kSendAppTimeout);
    const auto composer = std::holds_alternative<SendClickTrigger>(trigger)
                              ? composerFromClick(context, pid, app, std::get<SendClickTrigger>(trigger).point)
                              : composerFromKey(app, std::get<SendKeyTrigger>(trigger).modifiers);
    if (!composer) {
        return std::nullopt;
    }
    const auto text = normalizedComposerText(*composer);
    if (!text || text::isBlank(*text)) {
        return std::nullopt;
    }
    const auto window = standardWindow(app);
    if (!window) {
        return std::nullopt;
    }
    const auto pane = nearestWithClass(*composer, QStringLiteral("chatContainer"));
    if (!pane || !walkReaches(*pane, *window)) {
        return std::nullopt;
    }
    const auto title = chatName(*pane, kSendSearchDeadline);
    if (!title) {
        return std::nullopt;
    }
    return SendDraft{QUuid::createUuid(), pid, app, *window, *pane, *composer, *title, *text};
}

Selection SendDraft::selection() const
{
    return Selection{title, QString(), window, pane, std::nullopt, composer};
}

bool SendDraft::isUnchanged() const
{
    if (!selection().revalidate(app)) {
        return false;
    }
    const auto current = normalizedComposerText(composer);
    return current && *current == text;
}

bool SendDraft::matches(const SendDraft& other) const
{
    return pid == other.pid && title == other.title && text == other.text && window == other.window &&
           pane == other.pane && composer == other.composer;
}

} // namespace wexora::FeishuDesktopQuickReply
