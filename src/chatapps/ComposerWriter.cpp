#include "chatapps/ComposerWriter.h"

#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/KeyPoster.h"
#include "platform/Keys.h"

#include <chrono>

namespace wexora {

namespace {

using namespace std::chrono_literals;

constexpr char16_t kComposerLineBreaks[] = u"\n\u000B\u000C\r\u0085\u2028\u2029";
// How long the client may take to act on a focus change or a posted key before the write counts as failed:
// about 3 s each, for a Chromium client on a busy machine (a paste that lands after the writer gave up would
// bring the user's own copy back into the composer). A quiet client answers within a check.
constexpr int kFocusChecks = 100;
constexpr int kSelectChecks = 100;
constexpr int kPasteChecks = 100;
constexpr auto kComposerCheckInterval = 30ms;

QString comparableComposerText(const QString& text)
{
    QString result = text;
    result.remove(kZeroWidthSpace);
    return text::trimmedCharacters(result, QStringView(kComposerLineBreaks));
}

bool composerFocused(const AXElement& app, const AXElement& composer)
{
    const auto focused = axElementAttribute(app, ax::attr::focusedUIElement);
    return focused && *focused == composer;
}

// The whole content is selected: the selection starts at the beginning and holds everything the composer reads.
bool wholeComposerSelected(const AXElement& composer)
{
    const auto value = axStringAttribute(composer, ax::attr::value);
    const auto selected = axStringAttribute(composer, ax::attr::selectedText);
    const auto range = axRangeAttribute(composer, ax::attr::selectedTextRange);
    if (!value || !selected || !range || range->location != 0 || range->length < 1)
        return false;
    return text::canonicallyEqual(comparableComposerText(*selected), comparableComposerText(*value));
}

template <typename Check>
QCoro::Task<bool> waitForComposer(Check check, int checks, CancellationToken token)
{
    for (int attempt = 0; attempt < checks; ++attempt) {
        if (check())
            co_return true;
        auto wait = cancellableSleep(kComposerCheckInterval, token);
        if (!co_await wait)
            co_return false;
    }
    co_return check();
}

QCoro::Task<bool> pasteIntoComposer(ComposerWriterLayers layers, QString text, AXElement composer,
                                    CancellationToken token)
{
    const auto pid = axProcessId(composer);
    const auto backend = composer.backend();
    if (!pid || !backend || !layers.keys || !layers.pasteboard || token.isCancelled())
        co_return false;
    // The keys go wherever the client's focus is: the composer must have it first.
    AXElement app = backend->applicationElement(*pid);
    app.setMessagingTimeout(composer.messagingTimeout());
    if (!composerFocused(app, composer)) {
        if (!axSetAttribute(composer, ax::attr::focused, true))
            co_return false;
        auto focusing = waitForComposer([&] { return composerFocused(app, composer); }, kFocusChecks, token);
        if (!co_await focusing)
            co_return false;
    }
    const auto current = axStringAttribute(composer, ax::attr::value);
    if (!current)
        co_return false;
    if (!comparableComposerText(*current).isEmpty()) {
        if (!layers.keys->postKey(*pid, kCommandModifier | Qt::Key_A))
            co_return false;
        auto selecting = waitForComposer([&] { return wholeComposerSelected(composer); }, kSelectChecks, token);
        if (!co_await selecting)
            co_return false;
    }
    Pasteboard& pasteboard = *layers.pasteboard;
    const auto saved = backUpPasteboard(pasteboard);
    if (!saved || token.isCancelled())
        co_return false;
    const qint64 cleared = pasteboard.clearContents();
    if (!pasteboard.setString(text)) {
        restorePasteboard(pasteboard, cleared, *saved);
        co_return false;
    }
    const qint64 ours = pasteboard.changeCount();
    if (!layers.keys->postKey(*pid, kCommandModifier | Qt::Key_V)) {
        restorePasteboard(pasteboard, ours, *saved);
        co_return false;
    }
    // The user's copy goes back only after the composer shows the text: the client fetches it from us meanwhile.
    // Not cut short by a cancellation: a paste already posted would then insert the user's copy instead.
    auto pasting = waitForComposer([&] { return composerReads(composer, text); }, kPasteChecks, CancellationToken());
    const bool pasted = co_await pasting;
    restorePasteboard(pasteboard, ours, *saved);
    co_return pasted;
}

} // namespace

DirectComposerWrite writeComposerDirectly(const QString& text, const AXElement& composer)
{
    const auto backend = composer.backend();
    if (!backend || backend->setAttributeValue(composer, ax::attr::value, text) != AXError{})
        return DirectComposerWrite::notOffered;
    return axStringAttribute(composer, ax::attr::value) == text ? DirectComposerWrite::written
                                                                : DirectComposerWrite::refused;
}

bool composerReads(const AXElement& composer, const QString& text)
{
    const auto value = axStringAttribute(composer, ax::attr::value);
    return value && text::canonicallyEqual(comparableComposerText(*value), comparableComposerText(text));
}

QCoro::Task<bool> writeComposerText(ComposerWriterLayers layers, QString text, AXElement composer,
                                    CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    switch (writeComposerDirectly(text, composer)) {
    case DirectComposerWrite::written:
        co_return true;
    case DirectComposerWrite::refused:
        co_return false;
    case DirectComposerWrite::notOffered:
        break;
    }
    auto pasting = pasteIntoComposer(layers, std::move(text), composer, token);
    co_return co_await pasting;
}

std::optional<QList<PasteboardItem>> backUpPasteboard(const Pasteboard& pasteboard)
{
    QList<PasteboardItem> copies;
    for (const PasteboardItem& item : pasteboard.items()) {
        PasteboardItem copy;
        for (const QString& type : item.types) {
            const auto data = item.data.constFind(type);
            if (data == item.data.cend())
                return std::nullopt;
            copy.types.append(type);
            copy.data.insert(type, *data);
        }
        copies.append(copy);
    }
    return copies;
}

void restorePasteboard(Pasteboard& pasteboard, qint64 expectedCount, const QList<PasteboardItem>& items)
{
    if (pasteboard.changeCount() != expectedCount)
        return;
    pasteboard.clearContents();
    if (!items.isEmpty())
        pasteboard.writeItems(items);
}

} // namespace wexora
