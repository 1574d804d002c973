#pragma once

// The one way an enumeration stored by its case name turns into text and back.
//
// Such an enumeration spells its names once, in an exhaustive switch declared beside it:
//
//     constexpr std::u16string_view caseName(SoftenLevel value)
//     {
//         switch (value) {
//         case SoftenLevel::light:
//             return u"light";
//         …
//         }
//         return {};
//     }
//
// The build refuses a switch that misses an enumerator (-Wswitch, warnings are errors), so a new case cannot
// go unnamed; the list of cases, the text and the decoding are all derived from that one switch here.
// Enumerators run 0, 1, 2, … in declaration order.

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

namespace wexora {

template <typename Enum>
concept NamedEnum = std::is_enum_v<Enum> && requires(Enum value)
{
    {
        caseName(value)
        } -> std::same_as<std::u16string_view>;
};

namespace detail {

template <NamedEnum Enum>
constexpr size_t caseCount()
{
    size_t count = 0;
    while (!caseName(static_cast<Enum>(count)).empty())
        ++count;
    return count;
}

template <NamedEnum Enum>
constexpr bool namesAreDistinct()
{
    constexpr size_t count = caseCount<Enum>();
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            if (caseName(static_cast<Enum>(i)) == caseName(static_cast<Enum>(j)))
                return false;
        }
    }
    return true;
}

template <NamedEnum Enum>
inline constexpr auto kAllCases = [] {
    static_assert(caseCount<Enum>() > 0, "the first enumerator has no name");
    static_assert(namesAreDistinct<Enum>(), "two enumerators share a name");
    std::array<Enum, caseCount<Enum>()> cases{};
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<Enum>(i);
    return cases;
}();

} // namespace detail

// Every case, in declaration order.
template <NamedEnum Enum>
constexpr const auto& allCases()
{
    return detail::kAllCases<Enum>;
}

// The case name; a value outside the enumeration gives the empty text.
template <NamedEnum Enum>
QString toString(Enum value)
{
    const std::u16string_view name = caseName(value);
    // The names are literals, so the text can refer to them instead of copying.
    return QString::fromRawData(reinterpret_cast<const QChar*>(name.data()), static_cast<qsizetype>(name.size()));
}

// Exactly a case name; anything else (another case, padding, a prefix) is none.
template <NamedEnum Enum>
std::optional<Enum> fromString(QStringView text)
{
    for (const Enum value : allCases<Enum>()) {
        const std::u16string_view name = caseName(value);
        if (text == QStringView(name.data(), static_cast<qsizetype>(name.size())))
            return value;
    }
    return std::nullopt;
}

// Stored enumerations key sets and maps.
template <NamedEnum Enum>
size_t qHash(Enum value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
