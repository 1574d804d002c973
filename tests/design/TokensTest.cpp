#include "PaletteTable.h"

#include "design/AgencyAppearance.h"
#include "design/AgencyPalette.h"
#include "doubles/MemoryPreferences.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

QColor rgba(const int (&c)[4])
{
    return QColor(c[0], c[1], c[2], c[3]);
}

TEST(AgencyPalette, EveryTokenOfBothPalettes)
{
    ASSERT_EQ(std::size(palette_table::kRows), 31u);
    for (const auto& row : palette_table::kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AgencyPalette::light().*row.token, rgba(row.light));
        EXPECT_EQ(AgencyPalette::dark().*row.token, rgba(row.dark));
    }
    EXPECT_FALSE(AgencyPalette::light().isDark);
    EXPECT_TRUE(AgencyPalette::dark().isDark);
    EXPECT_EQ(&AgencyPalette::forScheme(ColorScheme::dark), &AgencyPalette::dark());
    EXPECT_EQ(&AgencyPalette::forScheme(ColorScheme::light), &AgencyPalette::light());
}

TEST(AgencyPalette, PanelShadowsInOrder)
{
    const QList<AgencyShadow> light{{QColor(0, 0, 0, 11), 15, 10}, {QColor(0, 0, 0, 8), 3, 2}};
    const QList<AgencyShadow> dark{{QColor(0, 0, 0, 80), 16, 12}, {QColor(0, 0, 0, 40), 3.5, 2}};
    EXPECT_EQ(AgencyPalette::light().panelShadows, light);
    EXPECT_EQ(AgencyPalette::dark().panelShadows, dark);
}

TEST(AgencyAppearance, RawStringsAreExact)
{
    EXPECT_EQ(fromString<AgencyAppearance>(u"system"), AgencyAppearance::system);
    EXPECT_EQ(fromString<AgencyAppearance>(u"light"), AgencyAppearance::light);
    EXPECT_EQ(fromString<AgencyAppearance>(u"dark"), AgencyAppearance::dark);
    EXPECT_EQ(fromString<AgencyAppearance>(u"Dark"), std::nullopt);
    EXPECT_EQ(fromString<AgencyAppearance>(u""), std::nullopt);
    for (const auto appearance : allCases<AgencyAppearance>())
        EXPECT_EQ(fromString<AgencyAppearance>(toString(appearance)), appearance);
}

TEST(AgencyAppearance, StoredChoiceFallsBackToSystem)
{
    const struct {
        QVariant stored;
        AgencyAppearance expected;
    } cases[] = {
        {QStringLiteral("light"), AgencyAppearance::light},
        {QStringLiteral("dark"), AgencyAppearance::dark},
        {QStringLiteral("system"), AgencyAppearance::system},
        {QStringLiteral("Dark"), AgencyAppearance::system},
        {QStringLiteral(""), AgencyAppearance::system},
        {QStringLiteral("dim"), AgencyAppearance::system},
        {QVariant(qint64(1)), AgencyAppearance::system},
        {QVariant(true), AgencyAppearance::system},
        {QVariant(), AgencyAppearance::system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        MemoryPreferences preferences;
        if (c.stored.isValid()) {
            ASSERT_TRUE(preferences.setValue(QStringLiteral("agency.appearance"), c.stored));
        }
        EXPECT_EQ(storedAgencyAppearance(preferences), c.expected);
    }
}

TEST(AgencyAppearance, ResolvesAgainstTheSystemScheme)
{
    EXPECT_EQ(resolvedScheme(AgencyAppearance::system, ColorScheme::dark), ColorScheme::dark);
    EXPECT_EQ(resolvedScheme(AgencyAppearance::system, ColorScheme::light), ColorScheme::light);
    EXPECT_EQ(resolvedScheme(AgencyAppearance::light, ColorScheme::dark), ColorScheme::light);
    EXPECT_EQ(resolvedScheme(AgencyAppearance::dark, ColorScheme::light), ColorScheme::dark);
}

} // namespace
} // namespace wexora
