#pragma once

// The one way an enumeration stored by its case name turns into text and back.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace wexora {

template <typename Enum, size_t N>
QString enumName(const std::array<std::u16string_view, N>& names, Enum value)
{
    const auto index = static_cast<size_t>(value);
    if (index >= N)
        return {};
    return QString::fromUtf16(names[index].data(), static_cast<qsizetype>(names[index].size()));
}

template <typename Enum, size_t N>
std::optional<Enum> enumFromName(const std::array<std::u16string_view, N>& names, QStringView text)
{
    for (size_t i = 0; i < N; ++i) {
        if (text == QStringView(names[i].data(), static_cast<qsizetype>(names[i].size())))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace wexora
