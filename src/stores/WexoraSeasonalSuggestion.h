#pragma once

#include "stores/WexoraCostumeID.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace wexora {

// A seasonal costume the desktop pet may offer, during [startsAt, endsAt].
struct WexoraSeasonalSuggestion {
    QString id;
    WexoraCostumeID costume = WexoraCostumeID::standard;
    QDateTime startsAt;
    QDateTime endsAt;

    bool operator==(const WexoraSeasonalSuggestion&) const = default;
};

} // namespace wexora
