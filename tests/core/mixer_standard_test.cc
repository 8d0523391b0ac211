/*
 * Checks standard mode, where functions such as throttle, pitch and gyro are tied to channels and
 * switches. The preset reads that mapping out of the templates, mixer lines and protocol into a
 * global map; saving goes the other way and lays the lines out again for the switches in the map.
 * The fixture therefore builds the whole model first and runs the preset last. A test that changes
 * lines afterwards must have the switches read again before it validates, or the map still
 * describes the old lines.
 */
#include "core/mixer_standard.h"

#include <functional>
#include <vector>

#include "config/model.h"
#include "core/mixer_set.h"
#include "core/timer.h"
#include "protocol/protocol.h"
#include "tests/core/engine_fixture.h"

namespace {
constexpr uint8_t INV = SOURCE_INVERT;
// Channel numbers counted from 0, with the virtual ones starting at 16. They are not source
// numbers, which start at SRC_VIRT1 for the same channels.
constexpr uint8_t VIRT1 = 16, VIRT2 = 17, VIRT3 = 18, VIRT10 = 25;

// The two fields that the layout tests compare. The scalar doubles as a label: it shows which old
// line ended up at which switch position.
struct Line {
    uint8_t sw;
    int8_t scalar;
    bool operator==(const Line &) const = default;
};
using Lines = std::vector<Line>;

Lines lines_of(unsigned channel) {
    Mixer m[NUM_MIXERS];
    int n = MIXER_GetMixers(static_cast<int>(channel), m, NUM_MIXERS);
    Lines out;
    for (int i = 0; i < n; i++) out.push_back({m[i].sw, m[i].scalar});
    return out;
}

void set_lines(unsigned channel, const Lines &lines, uint8_t src = SRC_AIL) {
    Mixer m[8];
    for (size_t i = 0; i < lines.size(); i++) {
        m[i] = make_line(src, static_cast<uint8_t>(channel), lines[i].scalar, MUX_REPLACE,
                         lines[i].sw);
    }
    // Without lines there is nothing to tell MIXER_SetMixers which channel is meant, so the old
    // ones are freed by hand and the call with null closes the gaps.
    if (lines.empty()) {
        for (auto &mix : Model.mixers) {
            if (mix.dest == channel) mix.src = SOURCE_NONE;
        }
        MIXER_SetMixers(nullptr, 0);
    } else {
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_EQ(MIXER_SetMixers(m, static_cast<int>(lines.size())), 1);
    }
}

class StdMixerTest : public HeadlessTest {
  protected:
    // A helicopter laid out for standard mode on a QARO (EATRG) model: Ch1 elevator servo,
    // Ch2 aileron servo, Ch3 throttle, Ch4 rudder, Ch5 gyro, Ch6 the third servo; the D/R
    // functions on the flight-mode switch, the gyro on MIX.
    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_QARO;
        Model.mixer_mode = MIXER_STANDARD;
        const uint8_t templates[] = {MIXERTEMPLATE_CYC2,    MIXERTEMPLATE_CYC1,
                                     MIXERTEMPLATE_COMPLEX, MIXERTEMPLATE_EXPO_DR,
                                     MIXERTEMPLATE_COMPLEX, MIXERTEMPLATE_CYC3};
        // Templates come before lines, because normalising drops the lines of a channel whose
        // template holds none.
        for (int c = 0; c < 6; c++) Model.templates[c] = templates[c];
        Model.templates[6] = MIXERTEMPLATE_COMPLEX;
        for (int c : {VIRT1, VIRT2, VIRT3}) Model.templates[c] = MIXERTEMPLATE_COMPLEX;
        // The first line has no switch and stands for position 0; the next two carry positions 1
        // and 2.
        const Lines chain = {{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}};
        set_lines(VIRT1, chain);
        set_lines(VIRT2, chain, SRC_ELE);
        set_lines(3, chain, SRC_RUD);
        set_lines(2, chain, SRC_THR);
        // The fourth line is the hold line. GEAR has two positions, so GEAR0 inverted is on when
        // the switch stands at GEAR1.
        set_lines(VIRT3, {{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}, {SRC_GEAR0 | INV, -100}},
                  SRC_THR);
        set_lines(4, {{0, 10}, {SRC_MIX1, 20}, {SRC_MIX2, 30}}, SRC_AUX4);
        Model.limits[2].safetysw = SRC_GEAR1 | INV;
        Model.limits[2].safetyval = -100;
        STDMIXER_Preset();
    }
    static MappedStdChannels &map() { return mapped_std_channels; }
};

TEST_F(StdMixerTest, PresetReadsTheSwitchesFromTheLines) {
    EXPECT_EQ(map().thro, 2);
    EXPECT_EQ(map().out_aile, 1);
    EXPECT_EQ(map().out_elev, 0);
    EXPECT_EQ(map().aile, VIRT1);
    EXPECT_EQ(map().pitch, VIRT3);
    // The map holds the switch found on the second line, so it is position 1 and not the first
    // position. Laying out works from either.
    EXPECT_EQ(map().switches[SWITCHFUNC_FLYMODE], SRC_FMODE1);
    // This comes from the throttle's safety switch; the pitch hold line without its inversion
    // would give GEAR0.
    EXPECT_EQ(map().switches[SWITCHFUNC_HOLD], SRC_GEAR1);  // without the inversion
    EXPECT_EQ(map().switches[SWITCHFUNC_GYROSENSE], SRC_MIX1);
    EXPECT_EQ(map().switches[SWITCHFUNC_DREXP_AIL], SRC_FMODE1);
    EXPECT_EQ(map().switches[SWITCHFUNC_DREXP_ELE], SRC_FMODE1);
    EXPECT_EQ(map().switches[SWITCHFUNC_DREXP_RUD], SRC_FMODE1);
    // Laying the lines out again for the switches they came with changes nothing.
    EXPECT_EQ(lines_of(VIRT3),
              (Lines{{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}, {SRC_GEAR0 | INV, -100}}));

    // The throttle follows the protocol's order; without one, EATRG's.
    struct Case {
        // The expected channel is the place of T in the order: TAERG gives 0 and EATRG gives 2.
        unsigned protocol;
        uint8_t thro;
    } cases[] = {{PROTOCOL_DSM2, 0}, {PROTOCOL_SLT, 2}, {PROTOCOL_PPM, 2}};
    for (const auto &c : cases) {
        Model.protocol = c.protocol;
        STDMIXER_Preset();
        EXPECT_EQ(map().thro, c.thro) << PROTOCOL_Name(c.protocol);
    }
}

TEST_F(StdMixerTest, PresetLeavesAdvancedModelsAlone) {
    Model.mixer_mode = MIXER_ADVANCED;
    // This protocol would move the throttle to 0, so the 2 below shows that the preset did
    // nothing.
    Model.protocol = PROTOCOL_DSM2;
    STDMIXER_Preset();
    EXPECT_EQ(map().thro, 2);
}

// Old scalars are dealt out to the positions in order. Missing ones repeat the last: 10 and 20 on
// a three-position switch give 10, 20, 20. Surplus ones are dropped. With a hold switch given, the
// last of three or more lines is kept behind the chain, inverted, unless its switch equals that of
// the second line; then it is an ordinary position.
TEST_F(StdMixerTest, SaveSwitchLaysOutOneFunction) {
    struct Case {
        const char *what;
        unsigned channel, pos;
        uint8_t sw;
        unsigned hold;
        Lines before, after;
    } cases[] = {
        {"two positions from one line",
         VIRT1,
         SWITCHFUNC_DREXP_AIL,
         SRC_AIL_DR0,
         0,
         {{0, 10}},
         {{0, 10}, {SRC_AIL_DR1, 10}}},
        {"lines past the positions are dropped",
         VIRT1,
         SWITCHFUNC_DREXP_AIL,
         SRC_AIL_DR0,
         0,
         {{SRC_FMODE0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}},
         {{0, 10}, {SRC_AIL_DR1, 20}}},
        {"the hold line follows the chain",
         VIRT3,
         SWITCHFUNC_FLYMODE,
         SRC_FMODE0,
         SRC_GEAR0,
         {{SRC_MIX0, 10}, {SRC_MIX1, 20}, {SRC_MIX2, 30}, {SRC_GEAR0, 40}},
         {{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}, {SRC_GEAR0 | INV, 40}}},
        {"two lines have no hold line",
         VIRT3,
         SWITCHFUNC_FLYMODE,
         SRC_FMODE0,
         SRC_GEAR0,
         {{0, 10}, {SRC_GEAR0, 20}},
         {{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 20}}},
        {"a last line like line 1 is no hold line",
         VIRT3,
         SWITCHFUNC_FLYMODE,
         SRC_FMODE0,
         SRC_GEAR0,
         {{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE1, 30}},
         {{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}}},
        {"without a hold switch the last line is a position",
         VIRT3,
         SWITCHFUNC_FLYMODE,
         SRC_MIX0,
         0,
         {{0, 10}, {SRC_FMODE1, 20}, {SRC_GEAR0, 30}},
         {{0, 10}, {SRC_MIX1, 20}, {SRC_MIX2, 30}}},
        {"no lines, nothing to lay out", 6, SWITCHFUNC_GYROSENSE, SRC_MIX0, 0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_lines(c.channel, c.before);
        map().switches[c.pos] = c.sw;
        save_switch(c.channel, c.pos, c.hold);
        EXPECT_EQ(lines_of(c.channel), c.after);
    }
}

TEST_F(StdMixerTest, NewFlightModeSwitchRewritesThrottleAndPitch) {
    // The D/R functions have their own entries in the map. They use the same physical switch, yet
    // the aileron lines must stay on FMODE when this entry changes.
    map().switches[SWITCHFUNC_FLYMODE] = SRC_MIX0;
    STDMIXER_SaveSwitches();
    EXPECT_EQ(lines_of(2), (Lines{{0, 10}, {SRC_MIX1, 20}, {SRC_MIX2, 30}}));
    EXPECT_EQ(lines_of(VIRT3),
              (Lines{{0, 10}, {SRC_MIX1, 20}, {SRC_MIX2, 30}, {SRC_GEAR0 | INV, -100}}));
    EXPECT_EQ(lines_of(VIRT1), (Lines{{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}}));
}

// A valid model has three cyclic outputs, no line on Virt10, and as many lines for a function as
// its switch has positions. Pitch may have one more, the hold line.
TEST_F(StdMixerTest, ValidationOfTheLines) {
    struct Case {
        const char *what;
        std::function<void()> change;
        int valid;
    } cases[] = {
        {"as laid out", [] {}, 1},
        {"pitch without hold line",
         [] {
             set_lines(VIRT3, {{0, 1}, {SRC_FMODE1, 2}, {SRC_FMODE2, 3}});
         },
         1},
        {"a line on Virt10",
         [] {
             Model.templates[VIRT10] = MIXERTEMPLATE_SIMPLE;
             set_lines(VIRT10, {{0, 10}});
         },
         0},
        {"two throttle lines",
         [] {
             set_lines(2, {{0, 1}, {SRC_FMODE1, 2}});
         },
         0},
        {"two pitch lines",
         [] {
             set_lines(VIRT3, {{0, 1}, {SRC_FMODE1, 2}});
         },
         0},
        {"two gyro lines",
         [] {
             set_lines(4, {{0, 1}, {SRC_MIX1, 2}});
         },
         0},
        {"gyro lines on both outputs",
         [] {
             set_lines(6, {{0, 1}});
         },
         1},
        {"ten stick lines",
         [] {
             // Aileron and elevator keep three lines, and the rudder's four make ten where three
             // switches of three positions allow nine.
             set_lines(3, {{0, 1}, {SRC_FMODE1, 2}, {SRC_FMODE2, 3}, {0, 4}});
         },
         0},
        {"a line that adds is not counted",
         [] {
             set_lines(3, {{0, 1}, {SRC_FMODE1, 2}, {SRC_FMODE2, 3}, {0, 4}});
             for (auto &m : Model.mixers) {
                 if (m.dest == 3 && m.scalar == 4) m.muxtype = MUX_ADD;
             }
         },
         1},
        {"D/R on two-position switches, as the preset lays them out",
         [] {
             set_lines(VIRT1, {{0, 1}, {SRC_AIL_DR1, 2}});
             set_lines(VIRT2, {{0, 1}, {SRC_ELE_DR1, 2}}, SRC_ELE);
             set_lines(3, {{0, 1}, {SRC_RUD_DR1, 2}}, SRC_RUD);
             STDMIXER_InitSwitches();
         },
         1},
        {"mixed D/R switches",
         [] {
             set_lines(VIRT2, {{0, 1}, {SRC_ELE_DR1, 2}}, SRC_ELE);
             STDMIXER_InitSwitches();
         },
         1},
        {"a D/R line more than its switch has positions",
         [] {
             // Nine stick lines in total, but the aileron switch has two positions, so 2 + 3 + 3 =
             // 8 is the right number.
             set_lines(VIRT1, {{0, 1}, {SRC_AIL_DR1, 2}, {SRC_AIL_DR1, 3}});
             STDMIXER_InitSwitches();
         },
         0},
        {"three D/R lines on a two-position switch, two on a three-position one",
         [] {
             // The total is right here: 3 + 3 + 2 lines against 2 + 3 + 3 positions. Only a count
             // per channel finds the mismatch.
             set_lines(VIRT1, {{0, 1}, {SRC_AIL_DR1, 2}, {SRC_AIL_DR1, 3}});
             set_lines(3, {{0, 1}, {SRC_FMODE1, 2}}, SRC_RUD);
             STDMIXER_InitSwitches();
         },
         0},
        {"two cyclic outputs", [] { Model.templates[5] = MIXERTEMPLATE_SIMPLE; }, 0},
        {"four cyclic outputs", [] { Model.templates[7] = MIXERTEMPLATE_CYC3; }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows change both the model and the map, so each starts from a fresh layout.
        SetUp();
        c.change();
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), c.valid);
    }
}

TEST_F(StdMixerTest, ChannelOrderOfAnotherProtocol) {
    Model.templates[VIRT10] = MIXERTEMPLATE_SIMPLE;
    set_lines(VIRT10, {{0, 10}});
    Model.timer[0].src = SRC_CH1 + 2;
    Model.timer[0].type = TIMER_COUNTDOWN;
    Model.timer[0].time = 60;
    Model.timer[1].src = SOURCE_NONE;

    Model.protocol = PROTOCOL_DSM2;  // TAERG
    // Throttle moves from channel 2 to 0 and elevator from 0 to 2, while aileron stays at 1.
    // Templates, limits and a timer's source follow their function; the virtual channels keep
    // their places.
    STDMIXER_SetChannelOrderByProtocol();
    EXPECT_EQ(map().thro, 0);
    EXPECT_EQ(map().out_aile, 1);
    EXPECT_EQ(map().out_elev, 2);
    EXPECT_EQ(map().aile, VIRT1);
    EXPECT_EQ(map().elev, VIRT2);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_CYC1);
    EXPECT_EQ(Model.templates[2], MIXERTEMPLATE_CYC2);
    EXPECT_EQ(Model.templates[VIRT10], MIXERTEMPLATE_NONE);
    EXPECT_EQ(Model.limits[0].safetysw, SRC_GEAR1 | INV);
    EXPECT_EQ(Model.limits[0].safetyval, -100);
    // The old throttle channel now drives the elevator servo, so the throttle's safety switch must
    // not stay behind on it.
    EXPECT_EQ(Model.limits[2].safetysw, 0);
    EXPECT_EQ(Model.limits[2].safetyval, 0);
    EXPECT_EQ(Model.timer[0].src, SRC_CH1);
    EXPECT_EQ(TIMER_GetValue(0), 60000);  // reset to its start
    EXPECT_EQ(Model.timer[1].src, SOURCE_NONE);

    STDMIXER_SaveSwitches();  // closes the gaps
    EXPECT_EQ(lines_of(0), (Lines{{0, 10}, {SRC_FMODE1, 20}, {SRC_FMODE2, 30}}));
    // Channel 2 is now a cyclic output, which holds no lines; the throttle's three are on channel
    // 0 with their scalars.
    EXPECT_TRUE(lines_of(2).empty());
    EXPECT_TRUE(lines_of(VIRT10).empty());
    EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1);
}

TEST_F(StdMixerTest, ModeNames) {
    EXPECT_STREQ(STDMIXER_ModeName(MIXER_ADVANCED), "Advanced");
    EXPECT_STREQ(STDMIXER_ModeName(MIXER_STANDARD), "Standard");
}

}  // namespace
