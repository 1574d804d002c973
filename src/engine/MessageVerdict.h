#pragma once

#include "engine/RewriteOutput.h"
#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace wexora {

// A service's judgment of one message at one level; output is the rewrite for the level asked.
struct MessageVerdict {
    bool thorny = false;
    QList<ToneTag> tags;
    QStringList fragments;
    RewriteOutput output;
    std::optional<QString> light;
    std::optional<QString> mid;

    bool operator==(const MessageVerdict&) const = default;
};

} // namespace wexora
