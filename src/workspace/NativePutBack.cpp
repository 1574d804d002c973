#include "workspace/NativePutBack.h"

#include "chatapps/AXHelpers.h"
#include "chatapps/NativeConversationSource.h"
#include "overlay/NativeComposerSearch.h"
#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

namespace wexora {

namespace {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

ComposerState composerStateOf(const std::optional<QString>& value)
{
    QString text = value.value_or(QString());
    text.remove(QChar(0x200B));
    return trimmed(text).isEmpty() ? ComposerState::empty : ComposerState::hasContent;
}

std::optional<QString> putBackRefusal(const QString& expectedTitle, const std::optional<QString>& currentTitle,
                                      ComposerState composer)
{
    const QString expected = trimmed(expectedTitle);
    if (!currentTitle || expected.isEmpty() || trimmed(*currentTitle) != expected)
        return putback::kConversationChanged;
    if (composer == ComposerState::notFound)
        return putback::kNoComposer;
    if (composer == ComposerState::hasContent)
        return putback::kComposerBusy;
    return std::nullopt;
}

LiveChatTitle accessibilityChatTitle(std::shared_ptr<Accessibility> accessibility)
{
    return [accessibility](NativeIMApp app, const RunningApplication& running) -> std::optional<QString> {
        if (!accessibility)
            return std::nullopt;
        // A reader of its own, so the title comes from the window as it is now, not from a remembered read.
        NativeConversationSource source(accessibility, running.pid, QStringView(caseName(app)).toString());
        const NativeConversationSource::Result result = source.locate();
        if (!result.snapshot || result.snapshot->title.trimmed().isEmpty())
            return std::nullopt;
        return result.snapshot->title;
    };
}

QCoro::Task<PutBackOutcome> putBackIntoNativeChat(std::shared_ptr<Accessibility> accessibility,
                                                  std::shared_ptr<const Workspace> workspace, LiveChatTitle liveTitle,
                                                  NativeIMApp app, QString expectedTitle, QString text,
                                                  ComposerWriterLayers writer)
{
    const std::optional<RunningApplication> running =
        workspace ? runningApplication(app, *workspace) : std::optional<RunningApplication>();
    if (!running || !accessibility)
        co_return PutBackOutcome::refused(putback::kAppQuit);
    const AXElement application = accessibility->applicationElement(running->pid);
    std::optional<AXElement> window = axElementAttribute(application, ax::attr::mainWindow);
    if (!window)
        window = axElementAttribute(application, ax::attr::focusedWindow);
    if (!window)
        co_return PutBackOutcome::refused(putback::kWindowChanged);
    if (axBoolAttribute(*window, ax::attr::minimized) == true || axIsMinimized(*window) != false)
        co_return PutBackOutcome::refused(putback::kWindowChanged);

    const std::optional<QString> currentTitle = liveTitle ? liveTitle(app, *running) : std::nullopt;

    std::optional<AXElement> composer = axFocusedTextArea(application);
    if (!composer)
        composer = composerTextArea(application);
    const ComposerState state =
        composer ? composerStateOf(axStringAttribute(*composer, ax::attr::value)) : ComposerState::notFound;

    if (const std::optional<QString> refusal = putBackRefusal(expectedTitle, currentTitle, state))
        co_return PutBackOutcome::refused(*refusal);
    auto writing = writeComposerText(writer, text, *composer);
    if (!co_await writing)
        co_return PutBackOutcome::refused(putback::kNotAccepted);
    co_return PutBackOutcome::filled();
}

} // namespace wexora
