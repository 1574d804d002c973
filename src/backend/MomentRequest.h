#pragma once

#include "backend/DraftTone.h"
#include "backend/MomentMode.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// One request for moment drafts, built by the moment workspace and the quick-reply panel.
struct MomentRequest {
    // Why the drafts are asked for. Sent by case name.
    enum class Purpose { quick, intent, adjust };

    MomentMode mode = MomentMode::reply;
    Purpose purpose = Purpose::quick;
    QString source;
    std::optional<QString> direction;
    std::optional<QString> intent;
    QStringList anchors;
    std::optional<QString> preference;
    std::optional<DraftTone> tone;
    std::optional<QString> base;
    int variant = 0;
    std::optional<QString> correction;

    bool operator==(const MomentRequest&) const = default;
};

inline constexpr std::array<MomentRequest::Purpose, 3> allMomentPurposes{
    MomentRequest::Purpose::quick, MomentRequest::Purpose::intent, MomentRequest::Purpose::adjust};

QString toString(MomentRequest::Purpose value);
// Exactly the case names; anything else is none.
std::optional<MomentRequest::Purpose> momentPurposeFromString(QStringView text);

} // namespace wexora
