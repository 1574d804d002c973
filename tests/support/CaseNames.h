#pragma once

// Pins the stored names of an enumeration kept by case name.

#include <gtest/gtest.h>

#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace wexora {

// Every case encodes as its case name, in declaration order, and decodes from exactly that name:
// other case, padding, a prefix or the empty text give none.
template <typename Enum, size_t N, typename FromString>
void expectCaseNames(const std::array<Enum, N>& all, const std::vector<std::string>& names, FromString fromString)
{
    ASSERT_EQ(N, names.size());
    QSet<Enum> distinct;
    for (size_t i = 0; i < N; ++i) {
        const QString name = QString::fromStdString(names[i]);
        EXPECT_EQ(static_cast<size_t>(all[i]), i);
        EXPECT_EQ(toString(all[i]).toStdString(), names[i]);
        EXPECT_EQ(fromString(name), std::optional<Enum>(all[i])) << names[i];
        EXPECT_EQ(fromString(name.toUpper()), std::nullopt) << names[i];
        EXPECT_EQ(fromString(name.toLower() == name ? name.left(1).toUpper() + name.mid(1) : name.toLower()),
                  std::nullopt)
            << names[i];
        EXPECT_EQ(fromString(name + u' '), std::nullopt) << names[i];
        EXPECT_EQ(fromString(name.chopped(1)), std::nullopt) << names[i];
        distinct.insert(all[i]);
    }
    EXPECT_EQ(static_cast<size_t>(distinct.size()), N);
    EXPECT_EQ(fromString(QString()), std::nullopt);
    EXPECT_EQ(fromString(QStringLiteral("0")), std::nullopt);
}

} // namespace wexora
