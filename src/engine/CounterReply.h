#pragma once

#include <QtCore/QString>

#include <optional>

namespace wexora {

// A counter-reply draft from a service, with a short summary of the stance of the user's own draft.
struct CounterReply {
    QString text;
    std::optional<QString> stance;

    bool operator==(const CounterReply&) const = default;
};

} // namespace wexora
