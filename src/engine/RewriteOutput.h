#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// One rewrite of a message: the text (none when the rewrite is points only) and its main points.
struct RewriteOutput {
    std::optional<QString> text;
    QStringList points;

    bool operator==(const RewriteOutput&) const = default;
};

} // namespace wexora
