#pragma once

#include "overlay/NativeIMApp.h"
#include "sendguard/NativeCoolCheckModel.h"

#include <QtCore/QMap>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// A send held back in one client.
struct NativeSendPending {
    QString original;                  // the composer's text at the send, exactly as read
    std::optional<QString> suggestion; // none: held without a usable wording (the card offers none)
    bool thinking = false;             // a model wording is awaited; sends in that client are swallowed
    bool writing = false;              // a paste into the composer is under way (Escape waits it out)
    bool restoreAfterWrite = false;    // Escape came during the wording's paste: the original goes back after it
    bool operator==(const NativeSendPending&) const = default;
};

// Why a composer text passes without a new check.
enum class NativeSendAllowed { original, rant, suggestion, none };
// The word logged for it ("original", "rant", "suggestion"; empty for none).
QString allowedName(NativeSendAllowed allowed);

// The guard's per-client memory of what the user already agreed to send. Not thread-safe: the guard keeps
// it under its lock.
struct NativeSendAllowances {
    QMap<NativeIMApp, NativeSendPending> pending; // one held send per client
    std::optional<std::pair<NativeIMApp, QString>> allowedOriginal;
    std::optional<std::pair<NativeIMApp, QString>> rantText;

    // The first allowance that applies to this client's text, used up as it applies: a restored original
    // is spent by any check in its client, a rant text and a suggestion only by a send of exactly them.
    NativeSendAllowed allowance(NativeIMApp app, const QString& text);
};

// Whether the focused text area is the chat's composer: it overlaps the message area by at least half the
// narrower width and its top lies at or below the area's middle (accessibility coordinates, y down).
bool composerInArea(const std::optional<QRectF>& frame, const QRectF& area);

// The card's height for a state of the native guard; none for the states it does not place.
std::optional<double> coolCheckCardHeight(const NativeCoolCheckModel::State& state);
// The card above a composer (accessibility coordinates): 12 in from its left edge, 24 narrower but 360 to
// 640 wide, its bottom 8 above the composer's top.
QRectF coolCheckCardFrame(const QRectF& composer, double height);

} // namespace wexora
