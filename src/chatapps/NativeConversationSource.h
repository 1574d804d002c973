#pragma once

#include "chatapps/ConversationSnapshot.h"
#include "chatapps/NativeChatBounds.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

#include <QtCore/QList>

#include <memory>
#include <optional>

namespace wexora {

// Reads the chat window of one running WeCom or DingTalk process into snapshots. A full read
// locates the chat window among the client's windows and remembers its message list, scroll area
// and header texts; while that memory is fresh (three seconds) and works, later reads dump only the
// remembered scroll area, and not even that while the accessibility layer can tell nothing below it
// changed since the last dump (the last result is handed out again). All reading runs on the source's
// own serial queue; read() and the read* helpers must be called there (or, in tests, from one thread
// only).
class NativeConversationSource {
public:
    static constexpr auto kQueueLabelPrefix = "ai.torvix.Quendlewarrow.native.";
    static constexpr double kLocateInterval = 3.0; // seconds a located window is trusted

    struct Cache {
        AXElement scroll; // the dumped element: the scroll area, or the table when it has none
        AXElement table;
        QList<AXElement> headers; // reading order; the first is the title
        AXElement window;
        double bottomInset = 0; // points cut from the scroll frame's bottom (the composer)
    };

    struct Result {
        std::optional<ConversationSnapshot> snapshot;
        std::optional<AXElement> table;
        // The elements a row is added to or taken from: the list itself, or what in it holds the rows (a scroll
        // area's content), whose children-changed tells of a new or removed message.
        QList<AXElement> rowParents;
        std::optional<AXElement> header;
        std::optional<AXElement> window;
        std::optional<QRectF> tableFrame;
        bool windowOpen = false; // some usable chat window exists
        double readMs = 0;
        bool full = false;   // this read located the window afresh
        bool reused = false; // nothing below the chat changed: the last read's result again
    };

    NativeConversationSource(std::shared_ptr<Accessibility> accessibility, qint64 pid, const QString& suffix,
                             const Clock& clock = SystemClock::shared());

    SerialQueue& queue() { return *m_queue; }

    Result read();
    // Forgets the remembered window (and with the flag the chat bounds), on the queue.
    void invalidate(bool forgetBounds);

    std::optional<Result> readCached();
    Result locate();
    Result readWindow(const AXElement& window);

    // For tests: the state a read leaves behind.
    const std::optional<Cache>& cache() const { return m_cache; }
    const std::optional<AXElement>& lastChatWindow() const { return m_lastChatWindow; }
    const std::optional<NativeChatBounds>& lastChatBounds() const { return m_lastChatBounds; }
    int missingBoundReads() const { return m_missingBoundReads; }

private:
    double nowSeconds() const;

    std::shared_ptr<Accessibility> m_accessibility;
    const Clock& m_clock;
    AXElement m_appElement;
    std::optional<Cache> m_cache;
    std::optional<AXElement> m_lastChatWindow;
    double m_nextLocate = 0;
    std::optional<NativeChatBounds> m_lastChatBounds;
    int m_missingBoundReads = 0;
    std::optional<double> m_boundsWindowLeft; // the window's left edge when the bounds were kept
    // The last dump of the remembered window and the accessibility layer's change stamp taken before it.
    struct Kept {
        quint64 stamp = 0;
        Result result;
    };
    std::optional<Kept> m_kept;
    // Last: the queue's thread stops (finishing queued work) before the state above goes.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace wexora
