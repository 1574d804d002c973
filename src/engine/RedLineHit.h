#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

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

inline constexpr std::array<RedLineHit::Kind, 3> allRedLineHitKinds{
    RedLineHit::Kind::personalAttack, RedLineHit::Kind::threat, RedLineHit::Kind::discrimination};

QString toString(RedLineHit::Kind kind);
// Exactly the case names; anything else is none.
std::optional<RedLineHit::Kind> redLineHitKindFromString(QStringView text);

inline size_t qHash(RedLineHit::Kind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace wexora
