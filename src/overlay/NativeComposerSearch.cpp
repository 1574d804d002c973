#include "overlay/NativeComposerSearch.h"

#include "chatapps/AXHelpers.h"
#include "platform/AXNames.h"

#include <chrono>

namespace wexora {

namespace {

constexpr int kNodeLimit = 8000;
constexpr int kDepthLimit = 60;
constexpr double kMinimumWidth = 120;
constexpr auto kWalkDeadline = std::chrono::milliseconds(1500);
constexpr double kWindowTimeout = 0.3;

} // namespace

std::optional<AXElement> composerTextArea(const AXElement& application)
{
    auto window = axElementAttribute(application, ax::attr::mainWindow);
    if (!window)
        window = axElementAttribute(application, ax::attr::focusedWindow);
    if (!window)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kWalkDeadline;
    // Bounded before the first request on it: a hung client would otherwise hold the caller for the
    // default time-out on the minimised test alone.
    window->setMessagingTimeout(kWindowTimeout);
    if (axBoolAttribute(*window, ax::attr::minimized) == true)
        return std::nullopt;
    AXNodeDump dump;
    QList<AXElement> elements;
    collectAXNodes(*window, QStringLiteral("0"), 0, std::nullopt, dump, kNodeLimit, deadline, elements, kDepthLimit);

    std::optional<qsizetype> lowest;
    for (qsizetype i = 0; i < dump.nodes.size(); ++i) {
        const AXNode& node = dump.nodes[i];
        if (node.role != ax::role::textArea || !node.frame || node.frame->width() <= kMinimumWidth)
            continue;
        if (!axIsSettable(elements[i], ax::attr::value))
            continue;
        // Strictly greater: on equal top edges the one met first in the walk stays.
        if (!lowest || node.frame->top() > dump.nodes[*lowest].frame->top())
            lowest = i;
    }
    if (!lowest)
        return std::nullopt;
    return elements[*lowest];
}

} // namespace wexora
