#pragma once

#include "engine/OutgoingSeverity.h"
#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// The review of the user's own outgoing draft.
struct OutgoingCheck {
    OutgoingSeverity severity = OutgoingSeverity::none;
    QList<ToneTag> tags;
    QStringList fragments;
    std::optional<QString> suggestion;

    // Severity none, nothing found, no suggestion.
    static const OutgoingCheck& empty();

    bool operator==(const OutgoingCheck&) const = default;
};

} // namespace wexora
