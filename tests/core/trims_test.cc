/*
 * Checks how button events change the trim values held in Model, and how those values reach the
 * mixer and the tone output. TrimsTest feeds events straight into MIXER_UpdateTrim, then reads
 * back the stored value, its contribution and the recorded tones. TrimButtonsTest takes the longer
 * way: held buttons are scanned by the button service while the simulated clock advances, which
 * moves a trim only once MIXER_RegisterTrimButtons has been called for its buttons. Switch inputs
 * are set first and followed by a mixer cycle before the trim in use is looked up.
 */
#include "core/trims.h"

#include <vector>

#include "core/buttons.h"
#include "tests/core/engine_fixture.h"

namespace {
class TrimsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Step code 1 is the finest used here, no switch is assigned (sw is 0) and both values
        // start at zero. Tests change single fields from this base.
        Model.trims[0] = Trim{SRC_AIL, BUT_TRIM_RH_POS, BUT_TRIM_RH_NEG, 1, 0, {}};
    }
    // Bypasses the button service, so no registration or elapsed time is needed. The update must
    // return 1 even when the event moves nothing, as with a release on a stepped trim.
    static void event(int button, unsigned flags) {
        EXPECT_EQ(MIXER_UpdateTrim(CHAN_ButtonMask(button), flags, nullptr), 1u);
    }
    static void press(int button, unsigned times = 1) {
        for (unsigned i = 0; i < times; i++) {
            event(button, BUTTON_PRESS);
            event(button, BUTTON_RELEASE);
        }
    }
    // Keeps the order in which the tones were recorded, so a comparison also proves that no extra
    // tone sounded in between.
    static std::vector<unsigned> frequencies() {
        std::vector<unsigned> out;
        for (const auto &t : headless::tones()) out.push_back(t.frequency);
        return out;
    }
};

// The stored value counts steps, and the step code sets what one is worth: code 5 turns -3 into
// -150, code 10 turns 7 into 700. Above 10 the value counts whole percents and the code only
// enlarges the increment, so code 50 adds 5 on a press and 45 on a long press.
TEST_F(TrimsTest, StepCodesSetIncrementAndContribution) {
    struct Case {
        uint8_t step;
        unsigned flags;
        int8_t start, after;
        int32_t contribution;
    } cases[] = {
        {1, BUTTON_PRESS, 9, 10, 100},  // 0.1: ten presses make 1 %
        {1, BUTTON_LONGPRESS, 0, 9, 90},
        {5, BUTTON_PRESS, -4, -3, -150},
        {10, BUTTON_PRESS, 6, 7, 700},
        {10, BUTTON_LONGPRESS, 6, 15, 1500},
        {50, BUTTON_PRESS, 0, 5, 500},  // 5.0
        {50, BUTTON_LONGPRESS, 0, 45, 4500},
        {15, BUTTON_PRESS, 0, 1, 100},     // 1.5 counts 1 on a press (15 / 10)
        {150, BUTTON_PRESS, 0, 60, 6000},  // shown 60
        {150, BUTTON_LONGPRESS, 60, 100, 10000},
        {190, BUTTON_PRESS, -100, -100 + 100, 0},
        {10, BUTTON_RELEASE, 6, 6, 600},  // releases move nothing
    };
    for (const auto &c : cases) {
        Model.trims[0].step = c.step;
        // Writing the start value directly keeps the rows independent of each other.
        Model.trims[0].value[0] = c.start;
        event(BUT_TRIM_RH_POS, c.flags);
        EXPECT_EQ(Model.trims[0].value[0], c.after) << "step " << int(c.step);
        EXPECT_EQ(MIXER_GetTrimValue(0), c.contribution) << "step " << int(c.step);
    }
}

// A move that would cross zero ends on it: 3 - 9 would be -6 but gives 0, and the next long press
// goes on to -9. At the ends the sum is limited, so 95 + 9 gives 100 and -98 - 9 gives -100.
TEST_F(TrimsTest, TrimStopsAtCentreAndAtTheEnds) {
    struct Case {
        int8_t start;
        int button;
        unsigned flags;
        int8_t after;
    } cases[] = {
        {3, BUT_TRIM_RH_NEG, BUTTON_LONGPRESS, 0},      {0, BUT_TRIM_RH_NEG, BUTTON_LONGPRESS, -9},
        {-3, BUT_TRIM_RH_POS, BUTTON_LONGPRESS, 0},     {1, BUT_TRIM_RH_NEG, BUTTON_PRESS, 0},
        {95, BUT_TRIM_RH_POS, BUTTON_LONGPRESS, 100},   {100, BUT_TRIM_RH_POS, BUTTON_PRESS, 100},
        {-98, BUT_TRIM_RH_NEG, BUTTON_LONGPRESS, -100},
    };
    Model.trims[0].step = 10;
    for (const auto &c : cases) {
        Model.trims[0].value[0] = c.start;
        event(c.button, c.flags);
        EXPECT_EQ(Model.trims[0].value[0], c.after) << int(c.start);
    }
}

TEST_F(TrimsTest, TonesTellDirectionAndCentre) {
    Model.trims[0].step = 10;
    press(BUT_TRIM_RH_POS);  // 0 -> 1: away from centre
    headless::advance_ms(100);
    press(BUT_TRIM_RH_POS);  // within 150 ms of the last tone: silent
    // Now 151 ms have passed since the last tone that sounded, though only 51 ms since the silent
    // press. A silent press must therefore not restart the interval.
    headless::advance_ms(51);
    press(BUT_TRIM_RH_POS);  // 151 ms: 2 -> 3
    headless::advance_ms(200);
    press(BUT_TRIM_RH_NEG);  // 3 -> 2: toward centre
    press(BUT_TRIM_RH_NEG);  // 2 -> 1: too soon
    press(BUT_TRIM_RH_NEG);  // 1 -> 0: the centre always sounds
    headless::advance_ms(200);
    event(BUT_TRIM_RH_NEG, BUTTON_LONGPRESS);  // 0 -> -9: a big step tells the position
    EXPECT_EQ(frequencies(), (std::vector<unsigned>{1300, 1300, 1000, 3951, 1090}));
    for (const auto &t : headless::tones()) {
        EXPECT_EQ(t.volume, 100u);
        EXPECT_EQ(t.duration_ms, 100u);
    }
}

TEST_F(TrimsTest, FirstToneSoundsAtAnyClockValue) {
    // With a last-tone time that merely starts at zero, clock values up to 150 would look too
    // close to a previous tone and the first press would be silent.
    for (uint32_t at : {0u, 100u, 150u, headless::START_MS}) {
        headless::reset(at);
        // Volume and trim are set after the reset, so the pass does not depend on what the reset
        // keeps from SetUp.
        Transmitter.volume = 10;
        Model.trims[0] = Trim{SRC_AIL, BUT_TRIM_RH_POS, BUT_TRIM_RH_NEG, 1, 0, {}};
        press(BUT_TRIM_RH_POS);
        EXPECT_EQ(frequencies(), std::vector<unsigned>{1300}) << "clock at " << at;
    }
}

TEST_F(TrimsTest, SwitchModes) {
    struct Step {
        int button;
        unsigned flags;
        int8_t value;
    };
    // The steps of a case run in order on one trim, because the toggle result depends on the value
    // left by the step before.
    struct Case {
        uint8_t step;
        std::vector<Step> steps;
    } cases[] = {
        {TRIM_MOMENTARY,
         {{BUT_TRIM_RH_NEG, BUTTON_PRESS, 100},
          {BUT_TRIM_RH_NEG, BUTTON_LONGPRESS, 100},
          {BUT_TRIM_RH_NEG, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, -100}}},
        {TRIM_SWITCH_3POS,
         {{BUT_TRIM_RH_NEG, BUTTON_PRESS, -100},
          {BUT_TRIM_RH_NEG, BUTTON_RELEASE, 0},
          {BUT_TRIM_RH_POS, BUTTON_PRESS, 100},
          {BUT_TRIM_RH_POS, BUTTON_RELEASE, 0}}},
        {TRIM_ONOFF,
         {{BUT_TRIM_RH_POS, BUTTON_PRESS, 100},
          {BUT_TRIM_RH_POS, BUTTON_RELEASE, 100},
          {BUT_TRIM_RH_NEG, BUTTON_PRESS, -100},
          {BUT_TRIM_RH_NEG, BUTTON_RELEASE, -100}}},
        {TRIM_TOGGLE,
         {{BUT_TRIM_RH_POS, BUTTON_PRESS, -100},
          {BUT_TRIM_RH_POS, BUTTON_LONGPRESS, -100},
          {BUT_TRIM_RH_POS, BUTTON_RELEASE, -100},
          {BUT_TRIM_RH_NEG, BUTTON_PRESS, 100},
          {BUT_TRIM_RH_POS, BUTTON_PRESS, -100}}},
    };
    for (const auto &c : cases) {
        Model.trims[0].step = c.step;
        // 37 is a value none of these modes produces, so the first step shows that the old value
        // is replaced and not stepped.
        Model.trims[0].value[0] = 37;
        for (const auto &s : c.steps) {
            event(s.button, s.flags);
            EXPECT_EQ(Model.trims[0].value[0], s.value) << "step " << int(c.step);
        }
    }
    EXPECT_TRUE(headless::tones().empty());
    Model.trims[0].step = TRIM_MOMENTARY;
    Model.trims[0].value[0] = 100;
    EXPECT_EQ(MIXER_GetTrimValue(0), 10000);
}

TEST_F(TrimsTest, SharedButtonsMoveEveryTrim) {
    // Both trims share the positive button but have different negative ones. Step code 20 moves by
    // 2 where code 1 moves by 1, which tells the two apart.
    Model.trims[1] = Trim{SRC_ELE, BUT_TRIM_RH_POS, BUT_TRIM_LV_NEG, 20, 0, {}};
    press(BUT_TRIM_RH_POS);
    EXPECT_EQ(Model.trims[0].value[0], 1);
    EXPECT_EQ(Model.trims[1].value[0], 2);
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(Model.trims[0].value[0], 1);
    EXPECT_EQ(Model.trims[1].value[0], 0);
    // a button number that names no button moves nothing and does not misbehave
    Model.trims[2] = Trim{SRC_THR, 200, 33, 10, 0, {}};
    // All 32 mask bits are set, so a shift count wrapped modulo 32 would find a match: 200 becomes
    // bit 8 and 33 becomes bit 1.
    EXPECT_EQ(MIXER_UpdateTrim(0xFFFFFFFFu, BUTTON_PRESS, nullptr), 1u);
    EXPECT_EQ(Model.trims[2].value[0], 0);
}

TEST_F(TrimsTest, SwitchSelectsTheValueInUse) {
    // The switch names its first position; the source after it is the second. The first selects
    // value[0] and the second value[1].
    Model.trims[0].sw = SRC_GEAR0;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 4;
    Model.trims[0].value[1] = -7;
    headless::set_input(SRC_GEAR0, 10000);
    headless::set_input(SRC_GEAR1, -10000);
    cycles(1);
    EXPECT_EQ(MIXER_GetTrimValue(0), 400);
    headless::set_input(SRC_GEAR0, -10000);
    headless::set_input(SRC_GEAR1, 10000);
    cycles(1);
    EXPECT_EQ(MIXER_GetTrimValue(0), -700);
    // Buttons edit the value that the switch selects at that moment, so -7 becomes -6 and the
    // other value stays at 4.
    press(BUT_TRIM_RH_POS);
    EXPECT_EQ(Model.trims[0].value[1], -6);
    EXPECT_EQ(Model.trims[0].value[0], 4);
    headless::set_input(SRC_GEAR1, -10000);  // no position on: value 0
    cycles(1);
    EXPECT_EQ(MIXER_GetTrimValue(0), 400);

    // the last switch position: only sources up to the last one are looked at
    Model.trims[0].sw = SRC_PPM1 + 6;
    // Written straight into the input array without a cycle, since the lookup reads the switch
    // positions from there.
    MIXER_GetInputs()[SRC_PPM1 + 7] = 10000;
    EXPECT_EQ(MIXER_GetTrim(0), &Model.trims[0].value[1]);
}

TEST_F(TrimsTest, TrimsFollowTheStickMode) {
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 5;
    // In mode 3 the aileron and rudder sources trade places, so the trim stored for SRC_AIL must
    // answer for SRC_RUD.
    Transmitter.stick_mode = 3;
    EXPECT_EQ(MIXER_SourceHasTrim(SRC_RUD), 1u);
    EXPECT_EQ(MIXER_SourceHasTrim(SRC_AIL), 0u);
    EXPECT_EQ(get_trim(SRC_RUD), 500);
    EXPECT_EQ(get_trim(SRC_AIL), 0);

    // the first trim of a source counts; the mixer adds it to the line and to the channel
    Model.trims[1] = Trim{SRC_AIL, 0, 0, 10, 0, {20}};
    Model.trims[2] = Trim{SRC_CH1, 0, 0, 1, 0, {-10}};
    EXPECT_EQ(get_trim(SRC_RUD), 500);
    Mixer m = make_line(SRC_RUD, 0);
    MIXER_SetTemplate(0, MIXERTEMPLATE_SIMPLE);
    MIXER_GetAllMixers()[0] = m;
    headless::set_input(SRC_AIL, 1000);  // the rudder in stick mode 3
    cycles(1);
    // Input 1000, plus 5 steps of 100 from the first trim, minus 10 steps of 10 from the channel's
    // own trim, gives 1400. The second SRC_AIL trim would have added 2000.
    EXPECT_EQ(Channels[0], 1000 + 500 - 100);
    EXPECT_EQ(MIXER_GetAllTrims(), Model.trims);
}
}  // namespace

namespace {
// The trims as the pilot uses them: buttons held on the headless target, the button service
// scanned by the main loop every 10 ms, the mixer running from the tick.
class TrimButtonsTest : public TrimsTest {
  protected:
    // The mask stays set on return, so a release is seen only when a following hold(0, ...) scans
    // again. Scans come before each advance: 50 ms gives five, at 0 to 40 ms.
    static void hold(uint32_t mask, uint32_t ms) {
        headless::set_buttons(mask);
        for (uint32_t t = 0; t < ms; t += 10) {
            BUTTON_Handler();
            headless::advance_ms(10);
        }
    }
};

TEST_F(TrimButtonsTest, PressesAndLongPressesThroughTheButtonService) {
    Model.trims[0].step = 10;
    MIXER_RegisterTrimButtons();
    hold(CHAN_ButtonMask(BUT_TRIM_RH_POS), 50);
    hold(0, 50);
    EXPECT_EQ(Model.trims[0].value[0], 1);

    // held 800 ms: the press and long presses at about 500, 600 and 700 ms
    hold(CHAN_ButtonMask(BUT_TRIM_RH_POS), 800);
    hold(0, 50);
    EXPECT_EQ(Model.trims[0].value[0], 1 + 1 + 3 * 9);

    // the mixer sees it
    Mixer m = make_line(SRC_AIL, 0);
    MIXER_SetTemplate(0, MIXERTEMPLATE_SIMPLE);
    MIXER_GetAllMixers()[0] = m;
    cycles(1);
    EXPECT_EQ(Channels[0], 2900);
}

TEST_F(TrimButtonsTest, LongPressStopsAtCentreUntilPressedAgain) {
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = -20;
    MIXER_RegisterTrimButtons();
    // -19 on the press, -10 and -1 on the first long presses, then centre stops it
    hold(CHAN_ButtonMask(BUT_TRIM_RH_POS), 1500);
    // The hold lasts long enough for many more repeats, yet the value stays at 0. Events sent
    // directly to MIXER_UpdateTrim would move on from the centre, so this stop belongs to the path
    // through the button service.
    EXPECT_EQ(Model.trims[0].value[0], 0);
    hold(0, 50);
    hold(CHAN_ButtonMask(BUT_TRIM_RH_POS), 650);
    hold(0, 50);
    // The new press gives 1, then the long presses at about 500 and 600 ms add 9 each.
    EXPECT_EQ(Model.trims[0].value[0], 1 + 9 + 9);
}

TEST_F(TrimButtonsTest, RegistrationFollowsTheTrimsButtons) {
    Model.trims[0].step = 10;
    MIXER_RegisterTrimButtons();
    // Registration works from the buttons the trims had when it was called, so changing the field
    // alone has no effect until it is called again.
    Model.trims[0].pos = BUT_TRIM_LV_POS;
    hold(CHAN_ButtonMask(BUT_TRIM_LV_POS), 50);  // not registered yet
    hold(0, 50);
    EXPECT_EQ(Model.trims[0].value[0], 0);
    MIXER_RegisterTrimButtons();
    hold(CHAN_ButtonMask(BUT_TRIM_LV_POS), 50);
    hold(0, 50);
    EXPECT_EQ(Model.trims[0].value[0], 1);
    // the trim switch mode through the buttons: momentary follows the button
    Model.trims[0].step = TRIM_MOMENTARY;
    // A changed step code needs no new registration. The hold is long enough for long presses,
    // which must leave the value at 100.
    hold(CHAN_ButtonMask(BUT_TRIM_LV_POS), 700);
    EXPECT_EQ(Model.trims[0].value[0], 100);
    hold(0, 50);
    EXPECT_EQ(Model.trims[0].value[0], -100);
}
}  // namespace
