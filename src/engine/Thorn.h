#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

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

inline constexpr std::array<Thorn::Kind, 7> allThornKinds{
    Thorn::Kind::insult,           Thorn::Kind::impatience, Thorn::Kind::sarcasm,      Thorn::Kind::threat,
    Thorn::Kind::harshPunctuation, Thorn::Kind::rhetorical, Thorn::Kind::judgedByModel};

QString toString(Thorn::Kind kind);
std::optional<Thorn::Kind> thornKindFromString(QStringView text);

inline size_t qHash(Thorn::Kind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}
inline size_t qHash(const Thorn& thorn, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(thorn.kind), thorn.fragment);
}

} // namespace wexora
