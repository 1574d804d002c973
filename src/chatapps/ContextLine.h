#pragma once

#include "engine/MessageDirection.h"

#include <QtCore/QString>

#include <optional>

namespace wexora {

// One line of chat context for a counter-reply: read from a chat client here, kept and rendered by
// the counter panel's conversation memory later.
struct ContextLine {
    QString id; // the client's message id, or empty
    QString text;
    MessageDirection direction = MessageDirection::unknown;
    std::optional<QString> sender;
    std::optional<QString> day; // a label as normalizedDay gives it

    bool operator==(const ContextLine&) const = default;
};

} // namespace wexora
