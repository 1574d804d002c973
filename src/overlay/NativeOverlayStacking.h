#pragma once

#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

// The desktop's window list as the overlay's stacking reads it.
namespace wexora::NativeOverlayStacking {

// One on-screen window. Bounds are global points with the origin at the top left (the space of the
// accessibility frames). Equal when every field is.
struct ListedWindow {
    qint32 pid = 0;
    qint64 windowNumber = 0;
    int layer = 0; // ordinary application windows are on layer 0
    QRectF bounds;
    double alpha = 1.0;
    bool isWexora = false; // shown by this process
    QString ownerName;

    bool operator==(const ListedWindow&) const = default;
};

// Owner names that mark a window as one of the chat clients' own, whatever process shows it.
const QSet<QString>& chatOwnerNames();
// Whether a window's owner name is one of those. X11 owner names are window classes, whose case is the
// client's choice ("wxwork", "DingTalk"); a Windows client under Wine is named by its program file
// ("wxwork.exe"). So the names match in any case, with or without that suffix.
bool isChatOwnerName(QStringView ownerName);

// The processes whose windows hide the chat window when they lie over it: the running WeCom and DingTalk
// clients, and the frontmost application when it is the Feishu desktop client.
QSet<qint64> chatClientPids(const Workspace& workspace);

// Whether `above`, a window in front of the chat window `chat` whose frame is `chatFrame`, covers it: a
// visible ordinary window of another process that is a chat client's (by process or owner name) and overlaps
// the frame. A dialog of the chat window's own client never covers it.
bool coversChatWindow(const ListedWindow& above, const ListedWindow& chat, const QRectF& chatFrame,
                      const QSet<qint64>& chatClientPids);

// The record of one window; none when it belongs to this process (`ownPid`) and its number is among
// `excludedNumbers` (our own overlay panels), or when the entry cannot be a real window (an owner id
// outside the 32-bit range, bounds that are not finite numbers).
std::optional<ListedWindow> listedWindow(const WindowInfo& entry, qint64 ownPid, const QSet<quint32>& excludedNumbers);
// The records of the entries that parse, in the list's order (front to back).
QList<ListedWindow> listedWindows(const QList<WindowInfo>& entries, qint64 ownPid,
                                  const QSet<quint32>& excludedNumbers);
// The same over the desktop's list; none when the list cannot be read.
std::optional<QList<ListedWindow>> listedWindows(const WindowList& windowList, qint64 ownPid,
                                                 const QSet<quint32>& excludedNumbers);

// The index of the chat window whose accessibility frame is `frame` in process `pid`: first an entry on
// layer 0 within 3 points in left, top and width (height ignored), else one within 24 points in all four;
// none otherwise. Differences must be strictly below the tolerance.
std::optional<qsizetype> chatWindowIndex(const QList<ListedWindow>& windows, qint32 pid, const QRectF& frame);

} // namespace wexora::NativeOverlayStacking
