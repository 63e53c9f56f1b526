// Where a scaled window goes so that it stays on its screen.
#include "base/Scaling.h"

#include <gtest/gtest.h>

using namespace Tolvane;

TEST(FitInsideArea, ScaledWindowStaysInsideTheWorkArea)
{
    struct Case {
        const char* name;
        wxRect window, area, expected;
    };
    const wxRect screen(0, 0, 1280, 1024);
    const Case cases[] = {
        {"inside stays", wxRect(100, 100, 500, 570), screen, wxRect(100, 100, 500, 570)},
        // 500 x 570 centred, then scaled by 1.5 from the same corner: 855 high from y 227.
        {"grown past the bottom moves up", wxRect(390, 227, 750, 855), screen, wxRect(390, 169, 750, 855)},
        {"grown past the right edge moves left", wxRect(900, 10, 600, 300), screen, wxRect(680, 10, 600, 300)},
        {"higher than the area shrinks to it", wxRect(0, 50, 400, 1200), screen, wxRect(0, 0, 400, 1024)},
        {"off the top-left comes back", wxRect(-40, -20, 300, 200), screen, wxRect(0, 0, 300, 200)},
        // A panel at the top of the screen: the work area starts below it.
        {"work area with an offset", wxRect(10, 10, 300, 980), wxRect(0, 32, 1280, 992), wxRect(10, 32, 300, 980)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitInsideArea(c.window, c.area), c.expected) << c.name;
    }
}
