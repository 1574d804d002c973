#pragma once

#include "engine/Thorn.h"
#include "engine/ToneTag.h"

#include <QtCore/QList>

namespace wexora {

// The result of a scan: thorns ordered by where they start, tags without duplicates in their fixed order.
struct ThornAnalysis {
    QList<Thorn> thorns;
    QList<ToneTag> tags;

    bool isEmpty() const { return thorns.isEmpty(); }
    bool operator==(const ThornAnalysis&) const = default;
};

} // namespace wexora
