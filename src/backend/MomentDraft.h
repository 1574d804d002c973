#pragma once

#include <QtCore/QString>

#include <optional>

namespace wexora {

// A moment draft as the backend wrote it, with an alternative when it offered one.
struct MomentDraft {
    QString text;
    std::optional<QString> alternative;

    bool operator==(const MomentDraft&) const = default;
};

} // namespace wexora
