#pragma once

#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// The model's verdict on one message, as the reply parser hands it over. When `thorny`, at least one of
// `light` and `mid` is present; present texts are trimmed and never empty; `points` has no empty entries.
struct LLMVerdict {
    bool thorny = false;
    QList<ToneTag> tags;
    QStringList fragments;
    std::optional<QString> light;
    std::optional<QString> mid;
    QStringList points;

    bool operator==(const LLMVerdict&) const = default;
};

} // namespace wexora
