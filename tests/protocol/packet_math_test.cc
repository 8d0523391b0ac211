/*
 * Checks the arithmetic that turns channel values into packet fields, the XOR check byte, and the
 * arming toggle, which keeps its state in an ArmToggle between calls. ARMING_Start must run first,
 * since it records whether the switch was already on.
 */
#include "protocol/packet_math.h"

#include <gtest/gtest.h>

#include <climits>

#include "protocol/arming.h"

namespace {

// The result is center + value * scale / 10000, held within lo and hi: 15000 gives 1500 + 750 =
// 2250, limited to 2125. The product needs more than 32 bits for the extreme rows.
TEST(PacketMathTest, ChannelScaling) {
    struct Case {
        int32_t value, center, scale, lo, hi, expected;
    } cases[] = {
        // pulse widths: ±100 % is 1000..2000 µs, limited to 875..2125
        {0, 1500, 500, 875, 2125, 1500},
        {10000, 1500, 500, 875, 2125, 2000},
        {-10000, 1500, 500, 875, 2125, 1000},
        {15000, 1500, 500, 875, 2125, 2125},
        {-15000, 1500, 500, 875, 2125, 875},
        {-19, 1500, 500, 875, 2125, 1500},  // -0.95 truncates toward zero
        {-20, 1500, 500, 875, 2125, 1499},
        // a byte around 128; a reversed stick around 400
        {10000, 128, 128, 0, 255, 255},
        {-10000, 128, 128, 0, 255, 0},
        {10000, 400, -400, 0, 800, 0},
        {-10000, 400, -400, 0, 800, 800},
        // values far beyond the scale neither overflow nor wrap
        {INT32_MIN, 1500, 500, 875, 2125, 875},
        {INT32_MAX, 102, 102, 0, 255, 255},
        {INT32_MIN, 102, 102, 0, 255, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PKT_ScaleChannel(c.value, c.center, c.scale, c.lo, c.hi), c.expected)
            << c.value << " around " << c.center;
    }
}

TEST(PacketMathTest, XorCheckByte) {
    const uint8_t bytes[3] = {0x12, 0x34, 0x56};
    EXPECT_EQ(PKT_Xor(bytes, 3, 0x6D), 0x6D ^ 0x12 ^ 0x34 ^ 0x56);
    // With no bytes the starting value comes back unchanged.
    EXPECT_EQ(PKT_Xor(bytes, 0, 0x6D), 0x6D);
}

// A value above 0 is on, 0 or less is off. Going on flips 0x40 and going off flips 0x20, so the
// flags run 0x20, 0x60, 0x40, 0x00, 0x20; a repeated value flips nothing.
TEST(ArmingTest, ToggleArmsAndDisarms) {
    ArmToggle arm;
    ARMING_Start(&arm, -10000);
    EXPECT_FALSE(arm.armed);
    EXPECT_EQ(arm.flags, 0x20);
    struct Step {
        int32_t value;
        bool armed;
        uint8_t flags;
    } steps[] = {
        {-10000, false, 0x20}, {10000, true, 0x60}, {10000, true, 0x60},
        {0, false, 0x40},      {1, true, 0x00},     {-1, false, 0x20},
    };
    for (const auto &s : steps) {
        ARMING_Check(&arm, s.value);
        EXPECT_EQ(arm.armed, s.armed) << s.value;
        EXPECT_EQ(arm.flags, s.flags) << s.value;
    }
}

// Going off here flips 0x20 although nothing was armed, so arming then ends at 0x40 and not at
// 0x60.
TEST(ArmingTest, OnAtStartArmsOnlyAfterGoingOff) {
    ArmToggle arm;
    ARMING_Start(&arm, 10000);
    ARMING_Check(&arm, 10000);
    EXPECT_FALSE(arm.armed);
    EXPECT_EQ(arm.flags, 0x20);
    ARMING_Check(&arm, -10000);
    EXPECT_FALSE(arm.armed);
    EXPECT_EQ(arm.flags, 0x00);
    ARMING_Check(&arm, 10000);
    EXPECT_TRUE(arm.armed);
    EXPECT_EQ(arm.flags, 0x40);
}
}  // namespace
