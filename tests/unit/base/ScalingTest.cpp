/*
 * Checks how window sizes follow the screen density: each ratio is the density over 96, and a size
 * is multiplied by the ratios and cut to whole pixels, unless one axis stands at 1.0.
 */
#include "base/Scaling.h"

#include <gtest/gtest.h>

using namespace Tolvane;

struct ScaleCase {
    wxSize ppi;
    wxSize before;
    wxSize after;
};

TEST(Scaling, SizesForScreenDensities)
{
    const ScaleCase cases[] = {
        {{96, 96}, {420, 350}, {420, 350}},
        {{120, 120}, {420, 350}, {525, 437}},  // 437.5 truncated
        {{144, 144}, {420, 280}, {630, 420}},
        {{96, 120}, {420, 350}, {420, 350}},   // one axis at 1.0: nothing changes
        {{120, 96}, {420, 350}, {420, 350}},
        {{192, 192}, {581, 75}, {1162, 150}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ppi.x << "x" << c.ppi.y);
        EXPECT_EQ(ScaledSize(c.before, ComputeScaleRatios(c.ppi)), c.after);
    }
}

TEST(Scaling, RatiosAreDensityOver96)
{
    ScaleRatios r = ComputeScaleRatios(wxSize(96, 120));
    // ComputeScaleRatios reports 1.25 here even though the table above expects no scaling at
    // 96x120, so that rule belongs to ScaledSize.
    EXPECT_DOUBLE_EQ(r.horizontal, 1.0);
    EXPECT_DOUBLE_EQ(r.vertical, 1.25);
}
