#include "gui/textsel_helper.h"

#include <gtest/gtest.h>

namespace {
TEST(TextSelectHelperTest, StepsClampsAndRounds) {
    struct Case {
        int value, min, max, dir, small, big, result, changed;
    } cases[] = {
        {98, 0, 100, 2, 1, 5, 100, 1},   {0, 0, 100, -1, 1, 5, 0, 0},
        {57, 0, 60, 1, 5, 30, 60, 1},  // 62 clamped
        {52, 0, 60, 1, 5, 30, 55, 1},  // 57 rounded to a multiple of 5
        {50, 0, 100, -2, 5, 30, 20, 1},  {50, 0, 100, 0, 1, 5, 50, 0},
        {6, 0, 100, 0, 4, 8, 8, 1},  // half way rounds up
        {-6, -100, 100, 0, 4, 8, -4, 1}, {-7, -100, 100, -1, 5, 10, -10, 1},
        {100, 0, 100, 1, 1, 5, 100, 0},  {150, 0, 100, 0, 1, 5, 100, 1},  // out of range on entry
        {53, 0, 58, 1, 5, 10, 58, 1},  // rounding would pass a bound that is no multiple
    };
    for (const auto &c : cases) {
        int changed = -1;
        EXPECT_EQ(GUI_TextSelectHelper(c.value, c.min, c.max, c.dir, c.small, c.big, &changed),
                  c.result)
            << c.value << " dir " << c.dir;
        EXPECT_EQ(changed, c.changed) << c.value << " dir " << c.dir;
    }
    EXPECT_EQ(GUI_TextSelectHelper(5, 0, 10, 1, 1, 1, nullptr), 6);
}

TEST(TextSelectHelperTest, EditReportsOnlyTheUsersChange) {
    struct Case {
        int value, min, max, dir, small, result, changed;
    } cases[] = {
        {-200, -150, 150, 0, 1, -150, 0},   // shown within range, not a change
        {-200, -150, 150, 1, 1, -149, 1},   // the step starts at the shown value
        {-200, -150, 150, -1, 1, -150, 1},  // a step at the bound still brings it into range
        {50, 0, 100, 0, 1, 50, 0},         {50, 0, 100, 1, 1, 51, 1},
        {100, 0, 100, 1, 1, 100, 0},       {7, 0, 60, 0, 5, 7, 0},  // shown as stored, off the step
        {7, 0, 60, 1, 5, 10, 1},
    };
    for (const auto &c : cases) {
        int changed = -1;
        EXPECT_EQ(GUI_TextSelectEdit(c.value, c.min, c.max, c.dir, c.small, 5, &changed), c.result)
            << c.value << " dir " << c.dir;
        EXPECT_EQ(changed, c.changed) << c.value << " dir " << c.dir;
    }
}
}  // namespace
