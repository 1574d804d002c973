#include "design/MenuBarIcon.h"
#include "design/Symbol.h"
#include "design/SymbolPainter.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtSvg/QSvgRenderer>

#include <gtest/gtest.h>

namespace wexora {
namespace {

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

TEST(Symbols, EveryMappedNameHasArtworkThatDraws)
{
    ASSERT_GT(std::size(kSymbolNames), 40u);
    for (const std::string_view name : kSymbolNames) {
        SCOPED_TRACE(std::string(name));
        const auto symbol = Symbol::fromName(QString::fromLatin1(name.data(), qsizetype(name.size())));
        ASSERT_TRUE(symbol.has_value());
        EXPECT_TRUE(QSvgRenderer(symbol->resourcePath()).isValid());
        const QImage image = SymbolPainter::image(*symbol, 20, QColor(165, 52, 55));
        EXPECT_EQ(image.size(), QSize(20, 20));
        EXPECT_GT(opaquePixels(image), 10);
    }
    EXPECT_FALSE(Symbol::fromName(u"no.such.symbol").has_value());
}

TEST(Symbols, TintedInTheAskedColourAndLicenceShipped)
{
    const QImage image = SymbolPainter::image(Symbol("checkmark.circle.fill"), 16, QColor(163, 183, 93));
    // The centre of the filled circle, away from the tick.
    const QColor centre = QColor::fromRgba(image.pixel(3, 8));
    EXPECT_EQ(centre.rgb(), QColor(163, 183, 93).rgb());
    QFile licence(QStringLiteral(":/design/symbols/LICENSE.bootstrap-icons"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("License: MIT"));
}

TEST(MenuBarIcon, TemplateImageAndDimmedCopy)
{
    const QImage base = MenuBarIcon::image(false);
    const QImage dimmed = MenuBarIcon::image(true);
    EXPECT_EQ(base.size(), QSize(18, 18));
    EXPECT_EQ(dimmed.size(), QSize(18, 18));
    EXPECT_GT(opaquePixels(base), 60);
    // A template: only alpha carries the shape; dimmed is the same shape at half the opacity.
    int compared = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            const QRgb b = base.pixel(x, y);
            EXPECT_EQ(qRed(b) | qGreen(b) | qBlue(b), 0);
            if (qAlpha(b) == 255) {
                EXPECT_NEAR(qAlpha(dimmed.pixel(x, y)), 128, 2);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_EQ(MenuBarIcon::image(false, 2).size(), QSize(36, 36));
}

TEST(MenuBarIcon, MissingAssetGivesEmptyTemplates)
{
    for (const bool dimmed : {false, true}) {
        const QImage image = MenuBarIcon::imageFrom(QStringLiteral(":/design/art/NoSuchAsset.svg"), dimmed);
        EXPECT_EQ(image.size(), QSize(18, 18));
        EXPECT_EQ(opaquePixels(image), 0);
    }
}

TEST(MenuBarIcon, TrayIconRecolouredForTheTrayBackground)
{
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QIcon icon = MenuBarIcon::trayIcon(false, scheme);
        const QImage image = icon.pixmap(QSize(22, 22)).toImage();
        ASSERT_EQ(image.size(), QSize(22, 22));
        bool found = false;
        for (int y = 0; y < 22 && !found; ++y) {
            for (int x = 0; x < 22 && !found; ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() >= MenuBarIcon::trayColor(scheme).alpha() - 1) {
                    found = true;
                    EXPECT_EQ(pixel.rgb(), MenuBarIcon::trayColor(scheme).rgb());
                }
            }
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(MenuBarIcon::trayColor(ColorScheme::dark), QColor(255, 255, 255));
}

} // namespace
} // namespace wexora
