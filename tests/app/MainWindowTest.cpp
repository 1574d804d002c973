#include "app/MainWindow.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(MainWindow, ShowsWithProductTitle)
{
    MainWindow window;
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Wexora"));
    EXPECT_FALSE(window.grab().isNull());
}

} // namespace
} // namespace wexora
