#pragma once

#include "backend/SeeStatement.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace wexora {

// A "see" reading of a message: what it says, how it could be read, what to ask back.
struct SeeView {
    QList<SeeStatement> statements;
    QStringList interpretations;
    QStringList questions;

    bool operator==(const SeeView&) const = default;
};

} // namespace wexora
