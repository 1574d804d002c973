#pragma once

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace wexora {

// One thing a message actually says, with the words that show it when there are any.
struct SeeStatement {
    QUuid id;
    QString text;
    std::optional<QString> evidence;

    bool operator==(const SeeStatement&) const = default;
};

} // namespace wexora
