#pragma once

#include "engine/CounterEdge.h"
#include "engine/CounterStyle.h"

#include <QtCore/QString>

#include <optional>

namespace wexora {

// A finished counter draft as the counter panel shows it.
struct CounterDraft {
    QString text;
    CounterStyle style = CounterStyle::evidence;
    CounterEdge edge = CounterEdge::restrained;
    bool isPolish = false;
    QString tip;
    std::optional<QString> stance;

    bool operator==(const CounterDraft&) const = default;
};

} // namespace wexora
