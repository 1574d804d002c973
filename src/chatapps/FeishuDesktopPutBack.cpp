#include "chatapps/FeishuDesktopPutBack.h"

#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ComposerWriter.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "platform/AXNames.h"
#include "platform/Keys.h"

#include <algorithm>
#include <chrono>

namespace wexora::FeishuDesktopQuickReply {

namespace {

using namespace std::chrono_literals;

constexpr char16_t kLineBreaks[] = u"\n\u000B\u000C\r\u0085\u2028\u2029";

constexpr auto kCheckInterval = 30ms;
constexpr auto kVerifyInterval = 45ms;

int checksIn(std::chrono::milliseconds patience, std::chrono::milliseconds interval)
{
    return std::max(1, int(patience / interval));
}

const QString kFocusFailed = QStringLiteral("没能在原会话聚焦飞书输入框");
const QString kPasteboardUnusable = QStringLiteral("暂时无法使用剪贴板回填");

bool isLineBreak(QChar c)
{
    return QStringView(kLineBreaks).contains(c);
}

// The selected text and the draft compared without any line breaks.
QString flattened(const QString& text)
{
    const QString stripped = strippedComposerText(text);
    QString result;
    result.reserve(stripped.size());
    for (const QChar c : stripped) {
        if (!isLineBreak(c)) {
            result.append(c);
        }
    }
    return result;
}

bool isFrontmost(const FeishuDesktopContext& context, qint64 pid)
{
    const auto front = context.workspace->frontmostApplication();
    return front && front->pid == pid;
}

bool composerHasFocus(const AXElement& app, const AXElement& composer)
{
    const auto focused = axElementAttribute(app, ax::attr::focusedUIElement);
    return focused && *focused == composer;
}

bool composerHolds(const AXElement& composer, const QString& expected)
{
    const auto current = normalizedComposerText(composer);
    return current && text::canonicallyEqual(*current, expected);
}

} // namespace

QString strippedComposerText(const QString& text)
{
    QString result = text;
    result.remove(kZeroWidthSpace);
    return text::trimmedCharacters(result, QStringView(kLineBreaks));
}

std::optional<QString> normalizedComposerValue(const AXElement& composer, const QString& value)
{
    if (composerIsEmpty(composer, value)) {
        return QString();
    }
    const QString result = strippedComposerText(value);
    if (result.isEmpty() || result.contains(kObjectReplacement)) {
        return std::nullopt;
    }
    return result;
}

std::optional<QString> normalizedComposerText(const AXElement& composer)
{
    const auto value = axStringAttribute(composer, ax::attr::value);
    if (!value) {
        return std::nullopt;
    }
    return normalizedComposerValue(composer, *value);
}

bool selectionCoversDraft(const AXElement& composer, const QString& expected)
{
    const auto selected = axStringAttribute(composer, ax::attr::selectedText);
    const auto range = axRangeAttribute(composer, ax::attr::selectedTextRange);
    if (!selected || !range || range->location != 0 || range->length < 1) {
        return false;
    }
    return text::canonicallyEqual(flattened(*selected), flattened(expected));
}

QCoro::Task<std::optional<QString>> verifyComposerText(QString text, AXElement composer, CancellationToken token,
                                                       std::chrono::milliseconds patience)
{
    const QString target = strippedComposerText(text);
    for (int attempt = 0, attempts = checksIn(patience, kVerifyInterval); attempt < attempts; ++attempt) {
        auto wait = cancellableSleep(kVerifyInterval, token);
        co_await wait;
        const auto value = axStringAttribute(composer, ax::attr::value);
        if (!value) {
            continue;
        }
        QString reading;
        if (!composerIsEmpty(composer, *value)) {
            reading = strippedComposerText(*value);
            if (reading.isEmpty() || reading.contains(kObjectReplacement)) {
                continue;
            }
        }
        if (text::canonicallyEqual(reading, target)) {
            co_return std::nullopt;
        }
    }
    co_return QStringLiteral("没能核实飞书输入框里的草稿");
}

QCoro::Task<std::optional<QString>> writeComposer(FeishuDesktopContext context, QString text, AXElement composer,
                                                  AXElement app, Selection selection, QString expected,
                                                  CancellationToken token)
{
    // Focus stage. Focusing is already a change to the client: an abandoned put-back does not start it.
    const auto pid = axProcessId(app);
    if (token.isCancelled() || !pid || !isFrontmost(context, *pid) ||
        !axSetAttribute(composer, ax::attr::focused, true)) {
        co_return kFocusFailed;
    }
    // A draft that changed meanwhile ends a wait at once: the put-back refuses whatever the client does next.
    for (int read = 0, reads = checksIn(context.clientPatience, kCheckInterval); read < reads; ++read) {
        if (composerHasFocus(app, composer) || !composerHolds(composer, expected)) {
            break;
        }
        auto wait = cancellableSleep(kCheckInterval, token);
        co_await wait;
    }
    if (!composerHasFocus(app, composer) || !isFrontmost(context, *pid) || token.isCancelled() ||
        !composerHolds(composer, expected)) {
        co_return kFocusFailed;
    }

    // Select stage.
    if (!expected.isEmpty()) {
        if (!context.keys->postKey(*pid, kCommandModifier | Qt::Key_A)) {
            co_return QStringLiteral("没能选中原草稿");
        }
        for (int check = 0, checks = checksIn(context.clientPatience, kCheckInterval); check < checks; ++check) {
            if (selectionCoversDraft(composer, expected) || !composerHolds(composer, expected)) {
                break;
            }
            auto wait = cancellableSleep(kCheckInterval, token);
            co_await wait;
        }
        if (!selectionCoversDraft(composer, expected)) {
            co_return QStringLiteral("没能核对原草稿的选区");
        }
    }

    if (text.isEmpty() && expected.isEmpty()) {
        co_return std::nullopt;
    }
    if (text.isEmpty()) {
        // Delete path: the old draft goes and the composer stays empty.
        const bool unchanged = !token.isCancelled() && selection.revalidate(app) && composerHasFocus(app, composer) &&
                               composerHolds(composer, expected) && selectionCoversDraft(composer, expected) &&
                               isFrontmost(context, *pid);
        if (!unchanged || !context.keys->postKey(*pid, Qt::Key_Backspace)) {
            co_return QStringLiteral("飞书输入框已变化，没有恢复原稿");
        }
        auto verify = verifyComposerText(QString(), composer, token, context.clientPatience);
        co_return co_await verify;
    }

    // Paste path.
    Pasteboard& pasteboard = *context.pasteboard;
    const qint64 before = pasteboard.changeCount();
    const auto saved = backUpPasteboard(pasteboard);
    if (!saved) {
        co_return kPasteboardUnusable;
    }
    const bool unchanged = pasteboard.changeCount() == before && !token.isCancelled() && selection.revalidate(app) &&
                           composerHasFocus(app, composer) && composerHolds(composer, expected) &&
                           (expected.isEmpty() || selectionCoversDraft(composer, expected)) &&
                           isFrontmost(context, *pid);
    if (!unchanged) {
        co_return QStringLiteral("飞书输入框已变化，没有放入");
    }
    const qint64 cleared = pasteboard.clearContents();
    if (!pasteboard.setString(text)) {
        restorePasteboard(pasteboard, cleared, *saved);
        co_return kPasteboardUnusable;
    }
    const qint64 ours = pasteboard.changeCount();
    if (!context.keys->postKey(*pid, kCommandModifier | Qt::Key_V)) {
        restorePasteboard(pasteboard, ours, *saved);
        co_return QStringLiteral("没能粘贴到飞书输入框");
    }
    auto verify = verifyComposerText(text, composer, token, context.clientPatience);
    const std::optional<QString> result = co_await verify;
    restorePasteboard(pasteboard, ours, *saved);
    co_return result;
}

QCoro::Task<std::optional<QString>> putBack(FeishuDesktopContext context, QString text, AXElement app, QString expected,
                                            Selection selection, CancellationToken token)
{
    if (!selection.revalidate(app)) {
        co_return QStringLiteral("飞书会话已变化，没有放入输入框");
    }
    if (!selection.composer || !isChatEditor(*selection.composer)) {
        co_return QStringLiteral("没能核对飞书输入框，没有放入");
    }
    const AXElement composer = *selection.composer;
    const auto current = normalizedComposerText(composer);
    if (!current) {
        co_return QStringLiteral("没读到输入框，没有放入");
    }
    if (!text::canonicallyEqual(*current, expected)) {
        co_return expected.isEmpty() ? QStringLiteral("输入框里已有内容，不会覆盖")
                                     : QStringLiteral("输入框内容已变化，没有覆盖");
    }
    auto write = writeComposer(context, text, composer, app, selection, expected, token);
    co_return co_await write;
}

QCoro::Task<std::optional<QString>> quickReplyPutBack(FeishuDesktopContext context, QString text,
                                                      RunningApplication running, Selection selection, AXElement app,
                                                      CancellationToken token)
{
    if (context.workspace->isTerminated(running)) {
        co_return QStringLiteral("飞书已退出");
    }
    auto activation = activate(context, running, token);
    if (!co_await activation) {
        co_return QStringLiteral("飞书不在前台，没有放入");
    }
    auto write = putBack(context, text, app, QString(), selection, token);
    co_return co_await write;
}

} // namespace wexora::FeishuDesktopQuickReply
