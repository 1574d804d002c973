#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// What a counter-reply answers: the hostile message, its sender and the chat's earlier lines
// (chat order, newest last, one rendered "speaker：text" line each).
struct CounterContext {
    QString incoming;
    std::optional<QString> sender;
    QStringList earlier;

    bool operator==(const CounterContext&) const = default;
};

} // namespace wexora
