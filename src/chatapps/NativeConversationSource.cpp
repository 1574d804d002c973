#include "chatapps/NativeConversationSource.h"

#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationReader.h"
#include "platform/AXNames.h"

#include <algorithm>
#include <chrono>

namespace wexora {

namespace {

constexpr double kAppTimeout = 0.5;
constexpr double kWindowTimeout = 0.3;
constexpr double kScrollTimeout = 0.3;
constexpr double kRememberedTimeout = 0.05;
constexpr int kScrollNodeLimit = 3000;
constexpr int kWindowNodeLimit = 8000;
constexpr int kDepthLimit = 60;
constexpr auto kScrollDeadline = std::chrono::milliseconds(500);
constexpr auto kWindowDeadline = std::chrono::milliseconds(1500);

// The list and each element within it that holds one of its rows (the dump lists a subtree after its root).
QList<AXElement> rowParents(const QList<AXNode>& nodes, const QList<AXElement>& elements, int table)
{
    QList<AXElement> parents{elements[table]};
    for (int i = table + 1; i < nodes.size() && nodes[i].depth > nodes[table].depth; ++i) {
        if (nodes[i].role == ax::role::row && nodes[i].parent && !parents.contains(elements[*nodes[i].parent]))
            parents.append(elements[*nodes[i].parent]);
    }
    return parents;
}
constexpr int kBoundsReadLimit = 3;

// Whether an element within the list (the subtree under `table`) answered an error: its message would be missing
// from the read and left uncovered, though the list may still hold it.
bool unansweredWithin(const AXNodeDump& dump, int table)
{
    return std::ranges::any_of(dump.unanswered, [&](int index) {
        if (index < table) {
            return false;
        }
        for (int i = table + 1; i <= index; ++i) {
            if (dump.nodes[i].depth <= dump.nodes[table].depth) {
                return false;
            }
        }
        return true;
    });
}

// Whether the dump holds the whole list: one cut short by its deadline or its size lacks everything after where it
// stopped, within the list the rows it still has (the newest, in view) and their messages.
bool wholeWithin(const AXNodeDump& dump, int table)
{
    if (!dump.truncated) {
        return true;
    }
    for (int i = table + 1; i < dump.nodes.size(); ++i) {
        if (dump.nodes[i].depth <= dump.nodes[table].depth) {
            return true; // the walk left the list before it stopped
        }
    }
    return false;
}

const QString kRoot = QStringLiteral("0");

} // namespace

NativeConversationSource::NativeConversationSource(std::shared_ptr<Accessibility> accessibility, qint64 pid,
                                                   const QString& suffix, const Clock& clock)
    : m_accessibility(std::move(accessibility)),
      m_clock(clock),
      m_appElement(m_accessibility->applicationElement(pid)),
      m_queue(std::make_unique<SerialQueue>(QString::fromLatin1(kQueueLabelPrefix) + suffix))
{
    m_appElement.setMessagingTimeout(kAppTimeout);
    m_nextLocate = nowSeconds();
}

double NativeConversationSource::nowSeconds() const
{
    return double(m_clock.monotonicNanoseconds()) / 1e9;
}

NativeConversationSource::Result NativeConversationSource::read()
{
    const double start = nowSeconds();
    std::optional<Result> result;
    if (m_cache && nowSeconds() < m_nextLocate) {
        result = readCached();
    }
    if (!result) {
        result = locate();
        result->full = true;
        m_nextLocate = nowSeconds() + kLocateInterval;
    }
    result->readMs = (nowSeconds() - start) * 1000;
    return *result;
}

void NativeConversationSource::invalidate(bool forgetBounds)
{
    m_queue->async([this, forgetBounds] {
        m_cache.reset();
        m_kept.reset();
        m_lastChatWindow.reset();
        if (forgetBounds) {
            m_lastChatBounds.reset();
            m_missingBoundReads = 0;
            m_boundsWindowLeft.reset();
        }
    });
}

std::optional<NativeConversationSource::Result> NativeConversationSource::readCached()
{
    if (!m_cache) {
        return std::nullopt;
    }
    const Cache cache = *m_cache;
    if (axIsMinimized(cache.window) != false) {
        return std::nullopt;
    }
    cache.scroll.setMessagingTimeout(kScrollTimeout);
    // Taken before the dump, so a change while it runs moves the stamp the next read compares with.
    const auto stamp = m_accessibility->changeStamp(QList<AXElement>{cache.scroll} + cache.headers);
    if (stamp && m_kept && m_kept->stamp == *stamp) {
        Result result = m_kept->result;
        result.reused = true;
        return result;
    }
    m_kept.reset();
    AXNodeDump dump;
    QList<AXElement> elements;
    collectAXNodes(cache.scroll, kRoot, 0, std::nullopt, dump, kScrollNodeLimit,
                   std::chrono::steady_clock::now() + kScrollDeadline, elements, kDepthLimit);
    // An element that did not answer in time (a loaded machine) leaves a hole: a message missing from the read
    // would be left uncovered, and the read kept while nothing changes.
    if (dump.incomplete || dump.nodes.isEmpty() || !dump.nodes.first().frame ||
        dump.nodes.first().frame->width() == 0) {
        return std::nullopt;
    }
    QRectF visible = *dump.nodes.first().frame;
    if (cache.bottomInset > 0) {
        visible.setHeight(std::max(0.0, visible.height() - cache.bottomInset));
    }
    std::optional<int> table;
    for (int i = 0; i < dump.nodes.size(); ++i) {
        if (dump.nodes[i].role == ax::role::table) {
            table = i;
            break;
        }
    }
    if (!table || !dump.nodes[*table].frame || cache.headers.isEmpty() || unansweredWithin(dump, *table) ||
        !wholeWithin(dump, *table)) {
        return std::nullopt;
    }
    QList<std::optional<QString>> texts;
    for (const AXElement& header : cache.headers) {
        texts.append(axValueOrTitle(header));
    }
    if (!texts.first()) {
        return std::nullopt;
    }
    ConversationSnapshot snapshot;
    snapshot.title = *texts.first();
    for (qsizetype i = 1; i < texts.size(); ++i) {
        if (texts[i]) {
            snapshot.tags.append(*texts[i]);
        }
    }
    snapshot.messages = ConversationReader::messages(dump.nodes, *table, visible);
    snapshot.visibleFrame = visible;
    snapshot.rowFrames = ConversationReader::rowFrames(dump.nodes, *table, visible);

    Result result;
    result.snapshot = std::move(snapshot);
    result.table = cache.table;
    result.rowParents = rowParents(dump.nodes, elements, *table);
    result.window = cache.window;
    result.header = cache.headers.first();
    result.tableFrame = dump.nodes[*table].frame;
    result.windowOpen = true;
    result.full = false;
    if (stamp && !dump.truncated) {
        m_kept = Kept{*stamp, result};
    }
    return result;
}

NativeConversationSource::Result NativeConversationSource::locate()
{
    m_cache.reset();
    m_kept.reset();
    QList<AXElement> candidates;
    const auto addCandidate = [&candidates](const AXElement& window) {
        if (!candidates.contains(window)) {
            candidates.append(window);
        }
    };
    if (m_lastChatWindow && axIsMinimized(*m_lastChatWindow) == false) {
        addCandidate(*m_lastChatWindow);
    }
    auto main = axElementAttribute(m_appElement, ax::attr::mainWindow);
    if (!main) {
        main = axElementAttribute(m_appElement, ax::attr::focusedWindow);
    }
    if (main && axBoolAttribute(*main, ax::attr::minimized) != true) {
        addCandidate(*main);
    }
    for (const AXElement& window : axWindows(m_appElement)) {
        if (axIsMinimized(window) == false) {
            addCandidate(window);
        }
    }
    if (candidates.isEmpty()) {
        m_lastChatWindow.reset();
        return {};
    }
    for (const AXElement& window : candidates) {
        if (axIsMinimized(window) != false) {
            continue;
        }
        Result result = readWindow(window);
        if (result.snapshot) {
            m_lastChatWindow = window;
            return result;
        }
    }
    for (const AXElement& window : candidates) {
        if (axIsMinimized(window) == false) {
            Result result;
            result.window = window;
            result.windowOpen = true;
            return result;
        }
    }
    m_lastChatWindow.reset();
    return {};
}

NativeConversationSource::Result NativeConversationSource::readWindow(const AXElement& window)
{
    Result result;
    result.window = window;
    result.windowOpen = true;

    window.setMessagingTimeout(kWindowTimeout);
    AXNodeDump dump;
    QList<AXElement> elements;
    collectAXNodes(window, kRoot, 0, std::nullopt, dump, kWindowNodeLimit,
                   std::chrono::steady_clock::now() + kWindowDeadline, elements, kDepthLimit);
    if (dump.incomplete) {
        return result; // as in a read of the scroll area; nor are bounds or a visible frame taken from a hole
    }
    const auto windowFrame = axFrame(window);

    QList<QRectF> splitters;
    for (const AXNode& node : dump.nodes) {
        if (node.role == ax::role::splitter && node.frame) {
            splitters.append(*node.frame);
        }
    }
    // Bounds are kept in screen points: a window that moved takes them along, or the old place would stand
    // against every splitter of the new one and the header found there would name another chat.
    std::optional<NativeChatBounds> last = m_lastChatBounds;
    if (last && windowFrame && m_boundsWindowLeft) {
        last = last->shifted(windowFrame->left() - *m_boundsWindowLeft);
    }
    const auto [bounds, reads] = smoothChatBounds(last, m_missingBoundReads, kBoundsReadLimit,
                                                  NativeChatBounds::fromSplitters(splitters, windowFrame));
    m_lastChatBounds = bounds;
    m_missingBoundReads = reads;
    m_boundsWindowLeft = windowFrame ? std::optional<double>(windowFrame->left()) : std::nullopt;

    const auto layout = ConversationReader::layout(dump.nodes, windowFrame, m_lastChatBounds);
    if (!layout || unansweredWithin(dump, layout->table) || !wholeWithin(dump, layout->table)) {
        return result;
    }
    const auto title = dump.nodes[layout->header.first()].displayText();
    if (!title) {
        return result;
    }
    QList<AXElement> headers;
    for (const int index : layout->header) {
        elements[index].setMessagingTimeout(kRememberedTimeout);
        headers.append(elements[index]);
    }
    const AXElement table = elements[layout->table];
    table.setMessagingTimeout(kRememberedTimeout);
    const AXElement scroll = layout->scrollArea ? elements[*layout->scrollArea] : table;
    QRectF scrollFrame = layout->tableFrame;
    if (layout->scrollArea && dump.nodes[*layout->scrollArea].frame) {
        scrollFrame = *dump.nodes[*layout->scrollArea].frame;
    }
    const double bottomInset = std::max(0.0, scrollFrame.bottom() - layout->visible.bottom());
    m_cache = Cache{scroll, table, headers, window, bottomInset};

    ConversationSnapshot snapshot;
    snapshot.title = *title;
    for (qsizetype i = 1; i < layout->header.size(); ++i) {
        if (const auto tag = dump.nodes[layout->header[i]].displayText()) {
            snapshot.tags.append(*tag);
        }
    }
    snapshot.messages = ConversationReader::messages(dump.nodes, layout->table, layout->visible);
    snapshot.rowFrames = ConversationReader::rowFrames(dump.nodes, layout->table, layout->visible);
    snapshot.visibleFrame = layout->visible;

    result.snapshot = std::move(snapshot);
    result.table = table;
    result.rowParents = rowParents(dump.nodes, elements, layout->table);
    result.header = headers.first();
    result.tableFrame = layout->tableFrame;
    return result;
}

} // namespace wexora
