#pragma once

#include "engine/CounterContext.h"
#include "engine/CounterEdge.h"
#include "engine/CounterStyle.h"

#include <QtCore/QString>

namespace wexora {

// One request for a counter draft. `draft` is what the user already typed (may be empty);
// `variant` picks the version, and only its parity matters to the rules.
struct CounterRequest {
    CounterContext context;
    QString draft;
    CounterStyle style = CounterStyle::evidence;
    CounterEdge edge = CounterEdge::restrained;
    int variant = 0;

    bool operator==(const CounterRequest&) const = default;
};

} // namespace wexora
