#pragma once

#include "base/EnumNames.h"

#include <QtCore/QString>

namespace wexora {

// One phrase a counter-reply must never say, as found in a text.
struct RedLineHit {
    // Stored by case name.
    enum class Kind { personalAttack, threat, discrimination };

    Kind kind = Kind::personalAttack;
    // The matched characters, taken from the text that was searched.
    QString phrase;

    bool operator==(const RedLineHit&) const = default;
};

constexpr std::u16string_view caseName(RedLineHit::Kind value)
{
    switch (value) {
    case RedLineHit::Kind::personalAttack:
        return u"personalAttack";
    case RedLineHit::Kind::threat:
        return u"threat";
    case RedLineHit::Kind::discrimination:
        return u"discrimination";
    }
    return {};
}

} // namespace wexora
