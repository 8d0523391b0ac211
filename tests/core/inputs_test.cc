/*
 * Checks how numbered input sources are named, stepped through in a selector, remapped by the
 * stick mode and noticed when they move. Bit 0x80 of a source number means inverted, and the
 * selectors must keep it. Most tests run a table in a loop and print the failing row's key. The
 * scan test is instead one ordered story: a scan compares with the state left by the scan before
 * it, so its steps can't be moved or dropped.
 */
#include "core/inputs.h"

#include <cstring>

#include "tests/core/engine_fixture.h"

namespace {
using InputsTest = EngineTest;

// Sources 13 and 14 are the two GEAR positions, 15 to 17 are MIX and 18 to 20 FMODE. 0x8E is thus
// 14 with the inversion bit, "!GEAR1". The abbreviated form drops the position digit, so 0x91 (17
// inverted) gives "!MIX". Source 0 stays "None" even when inverted.
TEST_F(InputsTest, NamesOfSourceBytes) {
    using NameFn = char *(*)(char *, unsigned);
    struct Case {
        NameFn fn;
        unsigned src;
        const char *name;
    } cases[] = {
        {INPUT_SourceName, 0x8E, "!GEAR1"},
        {INPUT_SourceNameAbbrevSwitch, 0x0E, "GEAR"},
        {INPUT_SourceNameAbbrevSwitch, 0x91, "!MIX"},
        {INPUT_SourceNameAbbrevSwitchReal, 0x13, "FMODE"},
        {INPUT_SourceName, 0x80, "None"},
        {INPUT_SourceName, SRC_AIL, "AIL"},
        {INPUT_SourceNameAbbrevSwitch, 0x83, "!THR"},
        {INPUT_SourceName, SRC_MIX2, "MIX2"},
        {INPUT_SourceName, SRC_RUD_DR0, "RUD DR0"},
        {INPUT_SourceName, SRC_CH1, "Ch1"},
        {INPUT_SourceNameReal, SRC_CH1 + 15, "Ch16"},
        {INPUT_SourceName, 0x80 | (SRC_VIRT1 + 2), "!Virt3"},
        {INPUT_SourceName, SRC_VIRT1 + 9, "Virt10"},
        {INPUT_SourceName, SRC_PPM1, "PPM1"},
        {INPUT_SourceName, SRC_PPM1 + 7, "PPM8"},
    };
    char buffer[SOURCE_NAME_SIZE];
    for (const auto &c : cases) EXPECT_STREQ(c.fn(buffer, c.src), c.name) << c.src;
}

// The name array counts from 0, so entry 2 belongs to Virt3. A stored name replaces the default in
// the plain and abbreviated forms; the Real variants ignore it, and an empty name brings the
// default back.
TEST_F(InputsTest, VirtualChannelsByTheirUserName) {
    char buffer[SOURCE_NAME_SIZE];
    strcpy(Model.virtname[2], "Pitch");
    EXPECT_STREQ(INPUT_SourceName(buffer, SRC_VIRT1 + 2), "Pitch");
    EXPECT_STREQ(INPUT_SourceName(buffer, 0x80 | (SRC_VIRT1 + 2)), "!Pitch");
    EXPECT_STREQ(INPUT_SourceNameAbbrevSwitch(buffer, SRC_VIRT1 + 2), "Pitch");
    EXPECT_STREQ(INPUT_SourceNameReal(buffer, SRC_VIRT1 + 2), "Virt3");
    EXPECT_STREQ(INPUT_SourceNameAbbrevSwitchReal(buffer, SRC_VIRT1 + 2), "Virt3");
    Model.virtname[2][0] = '\0';
    EXPECT_STREQ(INPUT_SourceName(buffer, SRC_VIRT1 + 2), "Virt3");
}

TEST_F(InputsTest, ButtonNamesAndAliases) {
    EXPECT_STREQ(INPUT_ButtonName(0), "None");
    EXPECT_STREQ(INPUT_ButtonName(1), "TRIMLV-");
    EXPECT_STREQ(INPUT_ButtonName(12), "TRIM_R+");
    EXPECT_STREQ(INPUT_ButtonName(18), "Exit");
    EXPECT_STREQ(INPUT_ButtonName(19), "");

    unsigned src = 0;
    EXPECT_STREQ(INPUT_MapSourceName(0, &src), "DR");
    EXPECT_EQ(src, SRC_AIL_DR1);
    EXPECT_STREQ(INPUT_MapSourceName(2, &src), "RUD DR");
    EXPECT_EQ(src, SRC_RUD_DR1);
    EXPECT_STREQ(INPUT_MapSourceName(5, &src), "DR0");
    EXPECT_EQ(src, SRC_AIL_DR0);
    EXPECT_EQ(INPUT_MapSourceName(7, &src), nullptr);
}

// Sources 7 to 14 form pairs and 15 to 20 form triples. A position is the distance from the first
// source of the group: MIX2 is 17, its group starts at 15, so it is 2. A source that is no switch
// gives -1, since 0 is a real position.
TEST_F(InputsTest, SwitchPositions) {
    for (unsigned n = 1; n <= 6; n++) EXPECT_EQ(INPUT_NumSwitchPos(n), 0) << n;
    for (unsigned n = 7; n <= 14; n++) EXPECT_EQ(INPUT_NumSwitchPos(n), 2) << n;
    for (unsigned n = 15; n <= 20; n++) EXPECT_EQ(INPUT_NumSwitchPos(n), 3) << n;
    EXPECT_EQ(INPUT_NumSwitchPos(SRC_CH1), 0);
    EXPECT_EQ(INPUT_SwitchPos(SRC_MIX2), 2);
    EXPECT_EQ(INPUT_SwitchPos(SRC_GEAR0), 0);
    EXPECT_EQ(INPUT_SwitchPos(SRC_THR), -1);
    EXPECT_EQ(INPUT_SwitchPos(SRC_CH1), -1);
    EXPECT_EQ(INPUT_GetFirstSwitch(17), 15u);
    EXPECT_EQ(INPUT_GetFirstSwitch(SRC_GEAR1), unsigned(SRC_GEAR0));
    EXPECT_EQ(INPUT_GetFirstSwitch(SRC_FMODE0), unsigned(SRC_FMODE0));
    // no switch: the number itself, not the one after it
    EXPECT_EQ(INPUT_GetFirstSwitch(SRC_THR), unsigned(SRC_THR));
    EXPECT_EQ(INPUT_GetFirstSwitch(SOURCE_NONE), unsigned(SOURCE_NONE));
}

// Mode 2 swaps inputs 2 and 3, mode 3 swaps 1 and 4, mode 4 does both, and mode 0 acts like mode
// 1.
TEST_F(InputsTest, StickModeSwapsSticksOnly) {
    struct Case {
        uint32_t mode;
        unsigned expected[7];  // inputs 1..6 and 20
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 20}}, {2, {1, 3, 2, 4, 5, 6, 20}}, {3, {4, 2, 3, 1, 5, 6, 20}},
        {4, {4, 3, 2, 1, 5, 6, 20}}, {0, {1, 2, 3, 4, 5, 6, 20}},
    };
    const unsigned inputs[7] = {1, 2, 3, 4, 5, 6, 20};
    for (const auto &c : cases) {
        Transmitter.stick_mode = c.mode;
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(MIXER_MapChannel(inputs[i]), c.expected[i]) << "mode " << c.mode;
            // The mapping is its own inverse: in mode 3 input 1 gives 4, and 4 gives 1.
            EXPECT_EQ(MIXER_MapChannel(c.expected[i]), inputs[i]) << "mode " << c.mode;
        }
    }
}

// A step at either end stays there and reports no change. Ignored sources are jumped over: with 5
// and 6 ignored, 4 goes up to 7. With direction 0 an ignored source is left downwards, from 3 to
// 2.
TEST_F(InputsTest, SourceSelectorSteps) {
    struct Case {
        uint32_t ignored;
        unsigned current;
        int dir;
        unsigned next;
        int changed;
    } cases[] = {
        {0, 0, 1, 1, 1},
        {0, 0, -1, 0, 0},
        {0, SOURCE_COUNT, 1, SOURCE_COUNT, 0},
        {0, 0x85, 1, 0x86, 1},  // inversion kept
        {0, 0x85, 2, 0x86, 1},  // big step is 1 too
        {(1u << 5) | (1u << 6), 4, 1, 7, 1},
        {(1u << 5) | (1u << 6), 7, -1, 4, 1},
        {1u << 20, 19, 1, 21, 1},
        {1u << 1, 2, -1, 0, 1},
        {1u << 3, 3, 0, 2, 1},  // standing on an ignored input moves off it
    };
    for (const auto &c : cases) {
        Transmitter.ignored_inputs = c.ignored;
        // Neither 0 nor 1, so a call that leaves the flag unwritten fails the check below.
        int changed = -1;
        EXPECT_EQ(INPUT_SelectSource(c.current, c.dir, &changed), c.next) << c.current;
        EXPECT_EQ(changed, c.changed) << c.current;
    }

    int changed = -1;
    // The new source is passed without bit 0x80; the inversion comes from the old value, and the
    // flag tells whether the result differs from it.
    EXPECT_EQ(INPUT_SelectInput(0x80 | SRC_AIL, SRC_GEAR1, &changed), 0x80u | SRC_GEAR1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(INPUT_SelectInput(0x80 | SRC_AIL, SRC_AIL, &changed), 0x80u | SRC_AIL);
    EXPECT_EQ(changed, 0);
}

// A step lands on the first position of a switch. From MIX2 down that is MIX0, still the same
// switch; one more step reaches GEAR0.
TEST_F(InputsTest, AbbreviatedSelectorOffersFirstPositions) {
    struct Case {
        uint32_t ignored;
        unsigned current;
        int dir;
        unsigned next;
    } cases[] = {
        {0, SRC_GEAR0, 1, SRC_MIX0},
        {0, SRC_MIX2, -1, SRC_MIX0},
        {0, SRC_MIX0, -1, SRC_GEAR0},
        {0, SRC_FMODE0, 1, SRC_CH1},
        {0, SRC_CH1, -1, SRC_FMODE0},
        {0, SRC_AUX5, 1, SRC_RUD_DR0},
        {0, 0x80 | SRC_GEAR0, 1, 0x80 | SRC_MIX0},
        {1u << SRC_MIX0, SRC_GEAR0, 1, SRC_FMODE0},  // MIX0 ignored: the whole switch is passed
    };
    for (const auto &c : cases) {
        Transmitter.ignored_inputs = c.ignored;
        EXPECT_EQ(INPUT_SelectAbbrevSource(c.current, c.dir), c.next) << c.current;
    }
    // a direction of 0 on an ignored position ends
    Transmitter.ignored_inputs = 1u << SRC_GEAR0;
    EXPECT_EQ(INPUT_GetAbbrevSource(SRC_AIL, SRC_GEAR0, 0), unsigned(SRC_AIL_DR0));
}

TEST_F(InputsTest, ScanReportsTheFirstMovedInput) {
    int32_t value = 0;
    // all centred and every switch position off: nothing moved
    EXPECT_EQ(INPUT_ScanChanges(&value), 0u);

    headless::set_input(SRC_AIL, 4480);  // 35 steps of 128: not more than 35
    EXPECT_EQ(INPUT_ScanChanges(&value), 0u);
    headless::set_input(SRC_AIL, 4608);
    EXPECT_EQ(INPUT_ScanChanges(&value), unsigned(SRC_AIL));
    EXPECT_EQ(value, 4608);
    EXPECT_EQ(INPUT_ScanChanges(&value), 0u);  // reported once

    // analog inputs win over switches; the switch bits still follow
    headless::set_input(SRC_ELE, -10000);
    headless::set_input(SRC_GEAR1, 10000);
    EXPECT_EQ(INPUT_ScanChanges(&value), unsigned(SRC_ELE));
    EXPECT_EQ(value, -10000);
    // GEAR1 went on in the scan that reported the elevator, so its change is already recorded and
    // is not reported now.
    EXPECT_EQ(INPUT_ScanChanges(&value), 0u);

    // of two switch positions the lower number; the other is not reported later
    headless::set_input(SRC_GEAR1, -10000);
    EXPECT_EQ(INPUT_ScanChanges(&value), 0u);  // going off is no change to report
    headless::set_input(SRC_GEAR1, 10000);
    headless::set_input(SRC_FMODE2, 10000);
    EXPECT_EQ(INPUT_ScanChanges(&value), unsigned(SRC_GEAR1));
    EXPECT_EQ(value, 10000);
    EXPECT_EQ(INPUT_ScanChanges(&value), 0u);

    // the stick mode names the logical input
    Transmitter.stick_mode = 2;
    headless::set_input(SRC_ELE, 0);
    // The elevator input went back from -10000 to 0, which counts as a move. Mode 2 swaps 2 and 3,
    // so it is reported as the throttle.
    EXPECT_EQ(INPUT_ScanChanges(&value), unsigned(SRC_THR));
}
}  // namespace
