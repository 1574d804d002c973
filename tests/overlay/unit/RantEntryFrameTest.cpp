// Where the rant entry stands in a shield panel, around the compact pet tile and above the bottom band.
#include "overlay/NativeShieldRantEntryPanel.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

struct FrameCase {
    const char* name;
    std::optional<QRectF> tile;
    double width;
    double height;
    QRectF expected;
};

class RantEntryFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(RantEntryFrameTest, Placement)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(rantEntryFrame(c.tile, c.width, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RantEntryFrameTest,
    testing::Values(FrameCase{"topRightWithoutTile", std::nullopt, 600, 500, {514, 10, 76, 28}},
                    FrameCase{"leftOfTheTile", QRectF(414, 10, 176, 46), 600, 500, {330, 10, 76, 28}},
                    FrameCase{"belowTheTileWhenNoRoomLeft", QRectF(14, 10, 176, 46), 200, 300, {114, 64, 76, 28}},
                    FrameCase{"shortPanelBackToTheTopMargin", QRectF(14, 10, 176, 46), 200, 130, {114, 10, 76, 28}},
                    FrameCase{"tileFarAwayIsIgnored", QRectF(10, 300, 100, 40), 600, 500, {514, 10, 76, 28}},
                    FrameCase{"emptyTileIsIgnored", QRectF(514, 10, 0, 46), 600, 500, {514, 10, 76, 28}},
                    FrameCase{"narrowPanelKeepsTheLeftMargin", std::nullopt, 60, 500, {10, 10, 76, 28}},
                    FrameCase{"limitPullsTheEntryUp", QRectF(14, 10, 176, 46), 200, 200, {114, 52, 76, 28}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace wexora
