#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "display/lcd.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {

using Points = std::set<std::pair<int, int>>;

bool is_set(int x, int y) { return lcd.framebuffer[(y * LCD_WIDTH + x) * 3] == PIXEL_SET; }

Points set_pixels() {
    Points points;
    for (int y = 0; y < LCD_HEIGHT; y++)
        for (int x = 0; x < LCD_WIDTH; x++)
            if (is_set(x, y)) points.insert({x, y});
    return points;
}

class LcdGfxTest : public HeadlessTest {};

TEST_F(LcdGfxTest, PixelBytesAndHandOver) {
    for (uint8_t byte : lcd.framebuffer) ASSERT_EQ(byte, PIXEL_CLEAR);
    LCD_DrawStart(3, 2, 3, 2, DRAW_TOP_DOWN);
    LCD_DrawPixel(0x1234);
    LCD_DrawStop();
    const uint8_t *p = &lcd.framebuffer[(2 * LCD_WIDTH + 3) * 3];
    EXPECT_EQ(p[0] | p[1] | p[2], 0);
    EXPECT_EQ(headless::events_pumped(), 1u);

    // One presentation per change, of the frame as it was then.
    LCD_ForceUpdate();
    LCD_ForceUpdate();
    EXPECT_EQ(headless::frames_presented(), 1u);
    LCD_DrawPixelXY(3, 2, 0);
    EXPECT_EQ(headless::last_frame()[(2 * LCD_WIDTH + 3) * 3], PIXEL_SET);
    LCD_Clear(1);
    EXPECT_EQ(lcd.framebuffer[(2 * LCD_WIDTH + 3) * 3], PIXEL_CLEAR);
    EXPECT_EQ(headless::frames_presented(), 1u) << "clearing alone is not a change";
}

// Shapes that start left of or above the screen keep their on-screen pixels, one by one.
TEST_F(LcdGfxTest, ShapesStartingOffTheTopLeftAreClippedPixelByPixel) {
    LCD_FillRect(-2, 1, 5, 2, 1);
    Points expected = {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    EXPECT_EQ(set_pixels(), expected);

    LCD_Clear(0);
    LCD_DrawLine(-2, 5, 10, 5, 1);  // a line into the screen from the left
    LCD_DrawLine(3, -4, 3, 2, 1);   // and from above
    expected.clear();
    for (int x = 0; x <= 10; x++) expected.insert({x, 5});
    for (int y = 0; y <= 2; y++) expected.insert({3, y});
    EXPECT_EQ(set_pixels(), expected);

    LCD_Clear(0);
    LCD_DrawRect(-3, -3, 6, 6, 1);  // only the right and bottom sides show, from 0 to 2
    expected.clear();
    for (int i = 0; i <= 2; i++) expected.insert({2, i}), expected.insert({i, 2});
    EXPECT_EQ(set_pixels(), expected);

    LCD_Clear(0);
    LCD_FillCircle(0, 40, 3, 1);  // the right half of a disc at the left edge
    for (const auto &p : set_pixels()) EXPECT_LE(p.first, 3) << p.first << "," << p.second;
    EXPECT_TRUE(set_pixels().count({3, 40}));
    EXPECT_TRUE(set_pixels().count({0, 37}));

    LCD_Clear(0);
    LCD_FillTriangle(-10, 50, 5, 50, 5, 60, 1);  // from off the screen to (5, 50)..(5, 60)
    EXPECT_TRUE(set_pixels().count({0, 50}));
    EXPECT_TRUE(set_pixels().count({5, 60}));
    for (const auto &p : set_pixels()) EXPECT_LE(p.first, 5);
}

TEST_F(LcdGfxTest, StreamWrapsInsideWindowAndDropsOffScreenPixels) {
    // Straddles the right edge: the lost columns still move the cursor, so rows line up.
    LCD_FillRect(125, 10, 6, 3, 1);
    // Starts above the screen: rows -2 and -1 are dropped, rows 0 and 1 drawn.
    LCD_DrawFastVLine(7, -2, 4, 1);
    Points expected = {{7, 0}, {7, 1}};
    for (int y = 10; y < 13; y++)
        for (int x = 125; x < 128; x++) expected.insert({x, y});
    EXPECT_EQ(set_pixels(), expected);

    // A bottom-up window starts at its bottom row and climbs.
    LCD_Clear(0);
    LCD_DrawStart(0, 0, 1, 1, DRAW_BOTTOM_UP);
    LCD_DrawPixel(1);
    LCD_DrawPixel(0);
    LCD_DrawPixel(0);
    LCD_DrawPixel(1);
    EXPECT_EQ(set_pixels(), (Points{{0, 1}, {1, 0}}));

    // Positioning a pixel moves the window's left edge.
    LCD_Clear(0);
    LCD_DrawStart(0, 0, 3, 3, DRAW_TOP_DOWN);
    LCD_DrawPixelXY(2, 0, 1);
    LCD_DrawPixel(1);  // column 3, then back to column 2 of the next row
    LCD_DrawPixel(1);
    EXPECT_EQ(set_pixels(), (Points{{2, 0}, {3, 0}, {2, 1}}));
}

TEST_F(LcdGfxTest, ExactPixels) {
    struct Case {
        const char *name;
        std::function<void()> draw;
        Points expected;
    };
    const Case cases[] = {
        {"line",
         [] { LCD_DrawLine(0, 0, 5, 2, 1); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"line reversed",
         [] { LCD_DrawLine(5, 2, 0, 0, 1); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"steep line upwards",
         [] { LCD_DrawLine(1, 4, 0, 0, 1); },
         {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
        {"point", [] { LCD_DrawLine(9, 9, 9, 9, 1); }, {{9, 9}}},
        {"dashed",
         [] { LCD_DrawDashedHLine(10, 5, 8, 2, 1); },
         {{12, 5}, {13, 5}, {16, 5}, {17, 5}}},
        {"dashed vertical", [] { LCD_DrawDashedVLine(3, 0, 7, 3, 1); }, {{3, 3}, {3, 4}, {3, 5}}},
        {"dash space 0", [] { LCD_DrawDashedHLine(0, 0, 8, 0, 1); }, {}},
        {"circle of radius 0", [] { LCD_DrawCircle(20, 20, 0, 1); }, {{20, 20}}},
        {"disc of radius 1",
         [] { LCD_FillCircle(20, 20, 1, 1); },
         {{20, 19}, {20, 20}, {20, 21}, {19, 20}, {21, 20}}},
        {"triangle on one row",
         [] { LCD_FillTriangle(9, 4, 2, 4, 6, 4, 1); },
         {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}}},
        {"flat-topped triangle",
         [] { LCD_FillTriangle(0, 0, 4, 0, 2, 2, 1); },
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 2}}},
        {"flat-bottomed triangle",
         [] { LCD_FillTriangle(2, 0, 0, 2, 4, 2, 1); },
         {{2, 0}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"rectangle of width 0", [] { LCD_DrawRect(5, 5, 0, 4, 1); }, {}},
        {"filled rectangle of height 0", [] { LCD_FillRect(5, 5, 4, 0, 1); }, {}},
        {"rectangle of width 1", [] { LCD_DrawRect(5, 5, 1, 3, 1); }, {{5, 5}, {5, 6}, {5, 7}}},
        {"negative height", [] { LCD_DrawFastVLine(5, 5, -3, 1); }, {}},
    };
    for (const Case &c : cases) {
        headless::reset();
        c.draw();
        EXPECT_EQ(set_pixels(), c.expected) << c.name << "\n"
                                            << headless::screen_ascii(0, 0, 24, 24);
    }
}

TEST_F(LcdGfxTest, DashesAndColourZeroLeaveOrClearOnlyTheirPixels) {
    LCD_FillRect(0, 0, 8, 1, 1);
    LCD_DrawDashedHLine(0, 0, 8, 2, 0);
    EXPECT_EQ(set_pixels(), (Points{{0, 0}, {1, 0}, {4, 0}, {5, 0}}));
}

// Whole shapes against pictures checked by eye: outlines and fills must cover the same pixels,
// and corners must be mirror images of one another.
TEST_F(LcdGfxTest, Shapes) {
    LCD_DrawCircle(8, 8, 7, 1);
    LCD_FillCircle(26, 8, 7, 1);
    LCD_DrawRoundRect(36, 1, 24, 15, 4, 1);
    LCD_FillRoundRect(62, 1, 24, 15, 4, 1);
    LCD_DrawRect(88, 1, 10, 15, 1);
    LCD_DrawTriangle(100, 15, 108, 1, 126, 12, 1);
    LCD_FillTriangle(0, 30, 20, 18, 30, 28, 1);
    LCD_DrawLine(34, 18, 60, 30, 1);
    LCD_DrawLine(62, 30, 70, 18, 1);
    LCD_DrawFastHLine(74, 18, 20, 1);
    LCD_DrawDashedVLine(96, 18, 13, 2, 1);
    LCD_DrawRoundRect(100, 18, 20, 12, 30, 1);  // radius beyond half the height: a pill
    EXPECT_TRUE(headless::MatchesGolden("display/golden/shapes.txt", 0, 0, 128, 32));
}

}  // namespace
