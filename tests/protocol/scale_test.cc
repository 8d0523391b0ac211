/*
 * Pins the integer rounding, limits and overflow of the scaling and byte-sum helpers with tables
 * of input and expected result.
 */
#include "protocol/scale.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaleTest, LinearMapsLimitFirstAndTruncate) {
    // The input span is -10000..10000, limited before any arithmetic so the two int32 extremes
    // cannot overflow. The offset from low is what gets truncated: -167 on 60..-60 gives 9833 *
    // -120 / 20000 = -58.998, cut to -58, so 2.
    struct Case {
        int32_t value, low, high, expected;
    } cases[] = {
        {-10000, 0, 1023, 0},    {0, 0, 1023, 511},         {10000, 0, 1023, 1023},
        {-10000, 1023, 0, 1023}, {0, 1023, 0, 512},         {10000, 1023, 0, 0},
        {-15000, 0, 255, 0},     {15000, 0, 255, 255},      {-40000, 2000, 1000, 2000},
        {0, 60, -60, 0},         {-10000, 60, -60, 60},     {-167, 60, -60, 2},
        {167, 68, 188, 129},     {0, 67, 187, 127},         {1, 0, 100, 50},
        {-1, 0, 100, 49},        {2147483647, 0, 100, 100}, {-2147483647 - 1, 100, 0, 100},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SCALE_Linear(c.value, c.low, c.high), c.expected)
            << c.value << " " << c.low << ".." << c.high;
    }
}

TEST(ScaleTest, CentredMapsKeepTheCentreForSmallValues) {
    // Division truncates towards zero: -19 * 500 / 10000 is -0.95, so 0, while -20 gives exactly
    // -1.
    struct Case {
        int32_t value, expected;
    } cases[] = {{0, 1500},      {-1, 1500},    {-19, 1500},    {-20, 1499}, {10000, 2000},
                 {-10000, 1000}, {12000, 2000}, {-30000, 1000}, {5000, 1750}};
    for (const auto &c : cases) EXPECT_EQ(SCALE_Centred(c.value, 1500, 500), c.expected) << c.value;
}

TEST(ScaleTest, Sum8WrapsAtAByte) {
    const uint8_t data[] = {0xFF, 0x02, 0x80, 0x80, 0x10};
    EXPECT_EQ(SCALE_Sum8(data, 0), 0);
    EXPECT_EQ(SCALE_Sum8(data, 2), 0x01);
    EXPECT_EQ(SCALE_Sum8(data, 5), 0x11);
}

}  // namespace
