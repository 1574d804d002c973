#pragma once

#include "backend/DraftTone.h"
#include "backend/MomentMode.h"
#include "base/EnumNames.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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

constexpr std::u16string_view caseName(MomentRequest::Purpose value)
{
    switch (value) {
    case MomentRequest::Purpose::quick:
        return u"quick";
    case MomentRequest::Purpose::intent:
        return u"intent";
    case MomentRequest::Purpose::adjust:
        return u"adjust";
    }
    return {};
}

} // namespace wexora
