#pragma once

#include "chatapps/ContextLine.h"
#include "chatapps/FeishuDesktopContext.h"
#include "chatapps/NativeCounterAsyncInput.h"
#include "chatapps/QuickReplyContext.h"
#include "engine/CounterContext.h"
#include "platform/CancellationToken.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace wexora::FeishuDesktopQuickReply {

inline constexpr auto kSourceLabel = "飞书";
inline constexpr int kCounterRowLimit = 15;
inline constexpr int kLineCharacterLimit = 2000;
inline constexpr int kEarlierLineLimit = 15;

// A captured place in the client: the conversation, its window and container, and when known a
// message row and the composer. Every later action checks it again with revalidate().
struct Selection {
    QString title;
    QString text; // the selected message text, trimmed; empty in a counter capture
    AXElement window;
    AXElement pane;                   // the "chatContainer"
    std::optional<AXElement> message; // a "messageList-row-wrapper"
    std::optional<AXElement> composer;

    // The client's window while the captured place is still on screen as captured; else none.
    std::optional<AXElement> revalidate(const AXElement& application) const;
};

// The composer of a counter capture, as the counter-reply panel reads and fills it.
class CounterInput final : public NativeCounterAsyncInput {
public:
    CounterInput(FeishuDesktopContext context, Selection target, AXElement app, RunningApplication running,
                 CancellationToken token = {});

    const Selection& target() const { return m_target; }
    const AXElement& app() const { return m_app; }
    const RunningApplication& running() const { return m_running; }

    std::optional<QRectF> frame() const override;
    QString title() const override;
    bool isRunning() const override;
    std::optional<QString> read() const override;
    QCoro::Task<std::optional<QString>> fill(QString text, QString originalDraft) override;

private:
    FeishuDesktopContext m_context;
    Selection m_target;
    AXElement m_app;
    RunningApplication m_running;
    CancellationToken m_token;
};

struct CounterCapture {
    QString title;
    std::optional<CounterContext> context;
    QString draft;     // normalised; empty when the composer shows only its placeholder
    QStringList names; // the title, then each sender of the read lines once
    std::shared_ptr<CounterInput> input;
};

// The message the user selected in the client, with its conversation; none unless it is somebody
// else's message in an identifiable conversation.
std::optional<Selection> readSelection(const AXElement& application);
// The quick reply's context for the selected message (activating the client first).
QCoro::Task<std::optional<QuickReplyContext>> quickReplyContext(FeishuDesktopContext context,
                                                                RunningApplication running, CancellationToken token);
// The open conversation around the focused composer, for a counter-reply.
std::optional<CounterCapture> captureCounter(const FeishuDesktopContext& context, const AXElement& application,
                                             const RunningApplication& running, CancellationToken token = {});
std::optional<ContextLine> readMessageRow(const AXElement& row);
std::optional<QString> senderName(const AXElement& element);
std::optional<CounterContext> counterContext(const QList<ContextLine>& lines, const QString& fallbackSender,
                                             const QString& draft);

} // namespace wexora::FeishuDesktopQuickReply
