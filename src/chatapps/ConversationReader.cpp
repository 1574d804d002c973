#include "chatapps/ConversationReader.h"

#include "base/Regex.h"
#include "base/TextUnits.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationDays.h"
#include "platform/AXNames.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace wexora {

namespace {

bool isComposerRole(const QString& role)
{
    return role == ax::role::scrollArea || role == ax::role::list || role == ax::role::button;
}

// Whether `ancestor` lies on the parent chain above `index` (the node itself excluded).
bool isDescendant(const QList<AXNode>& nodes, int index, int ancestor)
{
    for (auto parent = nodes[index].parent; parent; parent = nodes[*parent].parent) {
        if (*parent == ancestor) {
            return true;
        }
    }
    return false;
}

bool hasAncestorWithRole(const QList<AXNode>& nodes, int index, const QString& role)
{
    for (auto parent = nodes[index].parent; parent; parent = nodes[*parent].parent) {
        if (nodes[*parent].role == role) {
            return true;
        }
    }
    return false;
}

// Each node's children, built once per pass over a dump.
QList<QList<int>> childLists(const QList<AXNode>& nodes)
{
    QList<QList<int>> children(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        if (const auto parent = nodes[i].parent; parent && *parent >= 0 && *parent < nodes.size()) {
            children[*parent].append(i);
        }
    }
    return children;
}

// The descendants of `root`, in node order.
QList<int> descendants(const QList<QList<int>>& children, int root)
{
    QList<int> result;
    QList<int> stack = children[root];
    while (!stack.isEmpty()) {
        const int index = stack.takeLast();
        result.append(index);
        stack.append(children[index]);
    }
    std::sort(result.begin(), result.end());
    return result;
}

bool isCentred(const QRectF& frame, const QRectF& reference)
{
    const double leftMargin = frame.left() - reference.left();
    const double rightMargin = reference.right() - frame.right();
    return std::abs(leftMargin - rightMargin) < 0.1 * reference.width();
}

bool intersects(const QRectF& a, const QRectF& b)
{
    return a.intersects(b);
}

} // namespace

bool isTimestampText(const QString& input)
{
    const QString trimmed = text::trimmedWhitespaceAndNewlines(input);
    if (trimmed.isEmpty()) {
        return true;
    }
    bool allNumbers = true;
    for (const char32_t scalar : trimmed.toUcs4()) {
        if (u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) == U_NT_NONE) {
            allNumbers = false;
            break;
        }
    }
    if (allNumbers) {
        return true;
    }
    static const Regex patterns[] = {
        requireRegex(u"^\\d{1,2}月\\d{1,2}日(\\s*\\d{1,2}:\\d{2})?$"),
        requireRegex(u"^(昨天|今天|前天|星期.|周.)?\\s*\\d{1,2}:\\d{2}$"),
        requireRegex(u"^\\d{4}[/\\-年]\\d{1,2}[/\\-月]\\d{1,2}日?(\\s+\\d{1,2}:\\d{2})?$"),
    };
    return std::any_of(std::begin(patterns), std::end(patterns),
                       [&](const Regex& pattern) { return pattern.matchesIn(trimmed); });
}

namespace ConversationReader {

std::optional<Layout> layout(const QList<AXNode>& nodes, const std::optional<QRectF>& window,
                             const std::optional<NativeChatBounds>& givenBounds)
{
    if (!window || window->width() <= 0) {
        return std::nullopt;
    }
    NativeChatBounds bounds;
    if (givenBounds) {
        bounds = *givenBounds;
    } else {
        QList<QRectF> splitters;
        for (const AXNode& node : nodes) {
            if (node.role == ax::role::splitter && node.frame) {
                splitters.append(*node.frame);
            }
        }
        bounds = NativeChatBounds::fromSplitters(splitters, window);
    }
    const double left = bounds.left.value_or(window->left() + 0.3 * window->width());
    const double right = bounds.right.value_or(window->right());

    std::optional<int> table;
    double bestArea = -1;
    for (int i = 0; i < nodes.size(); ++i) {
        const AXNode& node = nodes[i];
        if (node.role != ax::role::table || !node.frame) {
            continue;
        }
        const double midX = node.frame->center().x();
        if (!(left < midX && midX < right)) {
            continue;
        }
        const double area = node.frame->width() * node.frame->height();
        if (area > bestArea) {
            bestArea = area;
            table = i;
        }
    }
    if (!table) {
        return std::nullopt;
    }
    const QRectF tableFrame = *nodes[*table].frame;
    std::optional<int> scrollArea;
    for (auto parent = nodes[*table].parent; parent; parent = nodes[*parent].parent) {
        if (nodes[*parent].role == ax::role::scrollArea) {
            scrollArea = *parent;
            break;
        }
    }
    QRectF start = tableFrame;
    if (scrollArea && nodes[*scrollArea].frame) {
        start = *nodes[*scrollArea].frame;
    }
    const QRectF visible = trimVisibleFrame(nodes, *table, start, left, right);

    QList<int> header;
    for (int i = 0; i < nodes.size(); ++i) {
        const AXNode& node = nodes[i];
        if (node.role != ax::role::staticText || !node.frame) {
            continue;
        }
        const auto text = node.displayText();
        if (!text) {
            continue;
        }
        const QRectF& frame = *node.frame;
        const double midX = frame.center().x();
        if (!(left < midX && midX < right) || frame.bottom() > visible.top() + 4 || frame.top() < window->top()) {
            continue;
        }
        if (isDescendant(nodes, i, *table) || hasAncestorWithRole(nodes, i, ax::role::row) || isTimestampText(*text)) {
            continue;
        }
        header.append(i);
    }
    if (header.isEmpty()) {
        return std::nullopt;
    }
    std::stable_sort(header.begin(), header.end(), [&](int a, int b) {
        const QRectF& fa = *nodes[a].frame;
        const QRectF& fb = *nodes[b].frame;
        const auto bandA = qint64(std::trunc(fa.top() / 10));
        const auto bandB = qint64(std::trunc(fb.top() / 10));
        if (bandA != bandB) {
            return bandA < bandB;
        }
        return fa.left() < fb.left();
    });
    return Layout{*table, scrollArea, header, visible, tableFrame};
}

QRectF trimVisibleFrame(const QList<AXNode>& nodes, int table, const QRectF& visible, double left, double right)
{
    std::optional<double> top;
    for (int i = 0; i < nodes.size(); ++i) {
        const AXNode& node = nodes[i];
        if (!isComposerRole(node.role) || !node.frame) {
            continue;
        }
        const QRectF& frame = *node.frame;
        const double midX = frame.center().x();
        if (frame.width() <= 4 || frame.height() <= 4 || !(left < midX && midX < right)) {
            continue;
        }
        if (!(frame.top() > visible.center().y() && frame.top() < visible.bottom() &&
              frame.bottom() <= visible.bottom() + 2)) {
            continue;
        }
        if (isDescendant(nodes, i, table)) {
            continue;
        }
        top = top ? std::min(*top, frame.top()) : frame.top();
    }
    if (!top) {
        return visible;
    }
    return QRectF(visible.left(), visible.top(), visible.width(), std::max(0.0, *top - 4 - visible.top()));
}

QList<RowGroup> rowGroups(const QList<AXNode>& nodes, int table)
{
    QList<int> rows;
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes[i].role == ax::role::row && isDescendant(nodes, i, table)) {
            rows.append(i);
        }
    }
    QList<RowGroup> groups;
    const QList<QList<int>> children = childLists(nodes);
    if (!rows.isEmpty()) {
        for (const int row : rows) {
            if (nodes[row].frame) {
                groups.append(RowGroup{descendants(children, row), *nodes[row].frame});
            }
        }
        return groups;
    }
    if (!nodes[table].frame) {
        return groups;
    }
    const QRectF tableFrame = *nodes[table].frame;
    QList<int> tableChildren;
    for (const int child : children[table]) {
        if (nodes[child].frame) {
            tableChildren.append(child);
        }
    }
    std::stable_sort(tableChildren.begin(), tableChildren.end(),
                     [&](int a, int b) { return nodes[a].frame->top() < nodes[b].frame->top(); });
    struct Building {
        QList<int> members;
        double top = 0;
        double bottom = 0;
    };
    QList<Building> building;
    QList<std::pair<QList<int>, QRectF>> smallPieces;
    for (const int child : tableChildren) {
        const QRectF& frame = *nodes[child].frame;
        QList<int> members{child};
        members.append(descendants(children, child));
        if (frame.width() <= 4 || frame.height() <= 4) {
            smallPieces.append({members, frame});
            continue;
        }
        if (!building.isEmpty() && frame.top() < building.last().bottom) {
            building.last().members.append(members);
            building.last().bottom = std::max(building.last().bottom, frame.bottom());
        } else {
            building.append(Building{members, frame.top(), frame.bottom()});
        }
    }
    for (const auto& [members, frame] : smallPieces) {
        if (building.isEmpty()) {
            break;
        }
        qsizetype target = 0;
        for (qsizetype g = building.size() - 1; g >= 0; --g) {
            if (building[g].top <= frame.center().y()) {
                target = g;
                break;
            }
        }
        building[target].members.append(members);
    }
    for (const Building& group : building) {
        groups.append(RowGroup{group.members,
                               QRectF(tableFrame.left(), group.top, tableFrame.width(), group.bottom - group.top)});
    }
    return groups;
}

ConversationMessage::Direction side(const QRectF& bubble, const QRectF& tableFrame)
{
    if (isCentred(bubble, tableFrame)) {
        return ConversationMessage::Direction::system;
    }
    const double leftMargin = bubble.left() - tableFrame.left();
    const double rightMargin = tableFrame.right() - bubble.right();
    return leftMargin < rightMargin ? ConversationMessage::Direction::incoming
                                    : ConversationMessage::Direction::outgoing;
}

std::optional<ConversationMessage> message(const RowGroup& group, const QList<AXNode>& nodes, const QRectF& tableFrame,
                                           const QRectF& visible)
{
    QList<int> texts;
    for (const int member : group.members) {
        const AXNode& node = nodes[member];
        if (node.role == ax::role::textArea && node.value && !node.value->isEmpty() && node.frame &&
            node.frame->width() > 0 && node.frame->height() > 0) {
            texts.append(member);
        }
    }
    if (texts.isEmpty()) {
        return std::nullopt;
    }
    const QRectF bubble = *nodes[texts.first()].frame;
    if (!intersects(bubble, visible)) {
        return std::nullopt;
    }
    QStringList lines;
    for (const int index : texts) {
        lines.append(*nodes[index].value);
    }
    ConversationMessage result;
    result.text = text::trimmedWhitespaceAndNewlines(lines.join(QLatin1Char('\n')));
    result.hasAttachment =
        std::any_of(group.members.begin(), group.members.end(),
                    [&](int member) { return nodes[member].subrole == ax::subrole::textAttachment; }) ||
        result.text.contains(kObjectReplacement);

    std::optional<QRectF> avatar;
    for (const int member : group.members) {
        const AXNode& node = nodes[member];
        if (node.role != ax::role::image || !node.frame) {
            continue;
        }
        const double w = node.frame->width();
        const double h = node.frame->height();
        if (w >= 24 && w <= 64 && h >= 24 && h <= 64 && std::abs(w - h) <= 12) {
            avatar = node.frame;
            break;
        }
    }
    if (avatar) {
        result.direction = tableFrame.center().x() <= avatar->center().x() ? ConversationMessage::Direction::outgoing
                                                                           : ConversationMessage::Direction::incoming;
    } else {
        result.direction = side(bubble, tableFrame);
    }
    if (result.direction == ConversationMessage::Direction::incoming) {
        std::optional<std::pair<double, QString>> best;
        for (const int member : group.members) {
            const AXNode& node = nodes[member];
            if (!node.frame || node.frame->width() <= 4) {
                continue;
            }
            std::optional<QString> candidate;
            if (node.role == ax::role::staticText) {
                candidate = node.displayText();
            } else if (node.role == ax::role::button && node.title && !node.title->isEmpty()) {
                candidate = node.title;
            }
            if (!candidate || node.frame->bottom() > bubble.top() + 2 || isCentred(*node.frame, tableFrame)) {
                continue;
            }
            if (!best || node.frame->left() < best->first) {
                best = std::pair{node.frame->left(), *candidate};
            }
        }
        if (best) {
            result.sender = best->second;
        }
    }
    result.frame = bubble;
    result.rowFrame = group.frame;
    return result;
}

std::optional<QString> dayLabel(const QList<int>& members, const QList<AXNode>& nodes, const QRectF& tableFrame)
{
    for (const int member : members) {
        const AXNode& node = nodes[member];
        if (node.role != ax::role::staticText || !node.frame || node.frame->width() <= 0) {
            continue;
        }
        const auto text = node.displayText();
        if (!text || !isCentred(*node.frame, tableFrame)) {
            continue;
        }
        if (auto day = normalizedDay(text)) {
            return day;
        }
    }
    return std::nullopt;
}

QList<ConversationMessage> messages(const QList<AXNode>& nodes, int table, const QRectF& visible)
{
    QList<ConversationMessage> result;
    if (!nodes[table].frame) {
        return result;
    }
    const QRectF tableFrame = *nodes[table].frame;
    std::optional<QString> currentDay;
    for (const RowGroup& group : rowGroups(nodes, table)) {
        if (auto day = dayLabel(group.members, nodes, tableFrame)) {
            currentDay = std::move(day);
        }
        if (auto read = message(group, nodes, tableFrame, visible)) {
            read->day = currentDay;
            result.append(std::move(*read));
        }
    }
    return result;
}

QList<QRectF> rowFrames(const QList<AXNode>& nodes, int table, const QRectF& visible)
{
    QList<QRectF> frames;
    for (const RowGroup& group : rowGroups(nodes, table)) {
        if (group.frame.width() > 0 && group.frame.height() > 0 && intersects(group.frame, visible)) {
            frames.append(group.frame);
        }
    }
    return frames;
}

} // namespace ConversationReader

} // namespace wexora
