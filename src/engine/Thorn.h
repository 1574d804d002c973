#pragma once

#include "base/EnumNames.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

namespace wexora {

// One hostile fragment of a message: its kind and the exact characters that matched.
struct Thorn {
    // Stored and sent by case name. The lexicon never produces judgedByModel: the shield engine
    // uses it for fragments the model service reported.
    enum class Kind { insult, impatience, sarcasm, threat, harshPunctuation, rhetorical, judgedByModel };

    Kind kind = Kind::insult;
    QString fragment;

    bool operator==(const Thorn&) const = default;
};

constexpr std::u16string_view caseName(Thorn::Kind value)
{
    switch (value) {
    case Thorn::Kind::insult:
        return u"insult";
    case Thorn::Kind::impatience:
        return u"impatience";
    case Thorn::Kind::sarcasm:
        return u"sarcasm";
    case Thorn::Kind::threat:
        return u"threat";
    case Thorn::Kind::harshPunctuation:
        return u"harshPunctuation";
    case Thorn::Kind::rhetorical:
        return u"rhetorical";
    case Thorn::Kind::judgedByModel:
        return u"judgedByModel";
    }
    return {};
}

inline size_t qHash(const Thorn& thorn, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(thorn.kind), thorn.fragment);
}

} // namespace wexora
