#include "overlay/NativeOverlayStacking.h"

#include "base/EnumNames.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "overlay/NativeIMApp.h"

#include <cmath>
#include <limits>

namespace wexora::NativeOverlayStacking {

const QSet<QString>& chatOwnerNames()
{
    static const QSet<QString> names{QStringLiteral("WeCom"), QStringLiteral("企业微信"), QStringLiteral("DingTalk"),
                                     QStringLiteral("钉钉"), QStringLiteral("WXWork")};
    return names;
}

bool isChatOwnerName(QStringView ownerName)
{
    static const QSet<QString> folded = [] {
        QSet<QString> names;
        for (const QString& name : chatOwnerNames())
            names.insert(name.toCaseFolded());
        return names;
    }();
    QString name = ownerName.toString().toCaseFolded();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return !name.isEmpty() && folded.contains(name);
}

QSet<qint64> chatClientPids(const Workspace& workspace)
{
    QSet<qint64> pids;
    for (const NativeIMApp client : allCases<NativeIMApp>()) {
        if (const auto running = runningApplication(client, workspace))
            pids.insert(running->pid);
    }
    if (const auto front = workspace.frontmostApplication();
        front && front->pid > 0 && FeishuDesktopQuickReply::isFeishuApp(*front))
        pids.insert(front->pid);
    return pids;
}

bool coversChatWindow(const ListedWindow& above, const ListedWindow& chat, const QRectF& chatFrame,
                      const QSet<qint64>& chatClientPids)
{
    return above.pid != chat.pid && above.layer == 0 && above.alpha > 0.01 &&
           (chatClientPids.contains(above.pid) || isChatOwnerName(above.ownerName)) &&
           above.bounds.intersects(chatFrame);
}

std::optional<ListedWindow> listedWindow(const WindowInfo& entry, qint64 ownPid, const QSet<quint32>& excludedNumbers)
{
    // An owner id no process can have is as unreadable as a missing one.
    if (entry.ownerPid < std::numeric_limits<qint32>::min() || entry.ownerPid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const bool own = entry.ownerPid == ownPid;
    if (own && excludedNumbers.contains(entry.windowId))
        return std::nullopt;
    const QRectF& b = entry.bounds;
    if (!std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width()) || !std::isfinite(b.height()))
        return std::nullopt;
    return ListedWindow{.pid = static_cast<qint32>(entry.ownerPid),
                        .windowNumber = entry.windowId,
                        .layer = entry.layer,
                        .bounds = b,
                        .alpha = std::isfinite(entry.alpha) ? entry.alpha : 1.0,
                        .isWexora = own,
                        .ownerName = entry.ownerName};
}

QList<ListedWindow> listedWindows(const QList<WindowInfo>& entries, qint64 ownPid, const QSet<quint32>& excludedNumbers)
{
    QList<ListedWindow> result;
    result.reserve(entries.size());
    for (const WindowInfo& entry : entries) {
        if (auto window = listedWindow(entry, ownPid, excludedNumbers))
            result.append(std::move(*window));
    }
    return result;
}

std::optional<QList<ListedWindow>> listedWindows(const WindowList& windowList, qint64 ownPid,
                                                 const QSet<quint32>& excludedNumbers)
{
    const std::optional<QList<WindowInfo>> entries = windowList.onScreenWindows();
    if (!entries)
        return std::nullopt;
    return listedWindows(*entries, ownPid, excludedNumbers);
}

namespace {

bool within(double a, double b, double tolerance)
{
    return std::abs(a - b) < tolerance;
}

} // namespace

std::optional<qsizetype> chatWindowIndex(const QList<ListedWindow>& windows, qint32 pid, const QRectF& frame)
{
    const auto candidate = [&](const ListedWindow& window) { return window.pid == pid && window.layer == 0; };
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const ListedWindow& w = windows[i];
        // The client's own frame and the window list's may disagree on the height (title bar, shadow).
        if (candidate(w) && within(w.bounds.x(), frame.x(), 3) && within(w.bounds.y(), frame.y(), 3) &&
            within(w.bounds.width(), frame.width(), 3))
            return i;
    }
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const ListedWindow& w = windows[i];
        if (candidate(w) && within(w.bounds.x(), frame.x(), 24) && within(w.bounds.y(), frame.y(), 24) &&
            within(w.bounds.width(), frame.width(), 24) && within(w.bounds.height(), frame.height(), 24))
            return i;
    }
    return std::nullopt;
}

} // namespace wexora::NativeOverlayStacking
