/*
 * Checks the mixer at two levels. Some tests hand a local array of source values straight to one
 * stage, such as MIXER_ApplyMixer or MIXER_ApplyLimits. Others store lines with set_lines, place
 * stick and switch values with headless::set_input, run cycles() and read the outcome from
 * Channels, in that order, since an input takes effect through a cycle. Model, Channels and the
 * mixer's own source array are shared state that carries over between the steps of a test. Values
 * count hundredths of a percent, so 10000 is 100 %.
 */
#include "core/mixer.h"

#include <cstring>

#include "core/buttons.h"
#include "core/mixer_set.h"
#include "core/trims.h"
#include "tests/core/engine_fixture.h"

namespace {
using MixerTest = EngineTest;

// Points into the mixer's live source array, so a test can plant a value there and query it
// without running a cycle.
int32_t *raw() { return MIXER_GetInputs(); }

// The tone log keeps growing during a test, so this is a running total and not the number of beeps
// since the last call.
unsigned beeps() {
    unsigned n = 0;
    for (const auto &t : headless::tones()) n += t.frequency == 3951;
    return n;
}

// Stores lines of one channel through the list upkeep, with the channel's template.
void set_lines(std::initializer_list<Mixer> lines, uint8_t tmpl = MIXERTEMPLATE_COMPLEX) {
    // There is room for ten lines and the loop does not check, so callers pass between one and
    // ten; the first one is needed because its dest picks the channel.
    Mixer buf[10];
    int n = 0;
    for (const auto &m : lines) buf[n++] = m;
    // The template goes in before the lines, because a line stored for a channel with a cyclic
    // template is dropped.
    MIXER_SetTemplate(buf[0].dest, tmpl);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_EQ(MIXER_SetMixers(buf, n), 1);
}

TEST_F(MixerTest, CombinationTypes) {
    struct Case {
        const char *what;
        uint8_t mux;
        int32_t channel, line, result;
    } cases[] = {
        {"replace", MUX_REPLACE, 5000, -3000, -3000},
        {"multiply", MUX_MULTIPLY, 5000, 5000, 2500},
        {"multiply truncates", MUX_MULTIPLY, -3333, 5000, -1666},
        {"multiply truncates a half", MUX_MULTIPLY, 3333, 5000, 1666},
        {"add", MUX_ADD, 5000, 5000, 10000},
        {"add clamps to 16 bits", MUX_ADD, 30000, 10000, 32767},
        {"add clamps below", MUX_ADD, -30000, -10000, -32768},
        {"max", MUX_MAX, 3000, -2000, 3000},
        {"min", MUX_MIN, 3000, -2000, -2000},
        {"values above beep act as replace", 9, 3000, -2000, -2000},
        {"delay without start value", MUX_DELAY, 3000, 5000, 3000},
        {"beep without start value", MUX_BEEP, 3000, 5000, 3000},
    };
    for (const auto &c : cases) {
        // Indexed directly by source number, so a source numbered SOURCE_COUNT still fits. A fresh
        // array per case keeps results from leaking into the next one.
        int32_t values[SOURCE_COUNT + 1] = {};
        values[SRC_AUX4] = c.line;
        values[SRC_CH1 + 2] = c.channel;
        Mixer m = make_line(SRC_AUX4, 2, 100, c.mux);
        MIXER_ApplyMixer(&m, values, nullptr);
        EXPECT_EQ(values[SRC_CH1 + 2], c.result) << c.what;
    }
    // Covers the beep case above: with a null start value there is no movement to compare, so no
    // passage can be detected.
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(MixerTest, LineScaleOffsetSwitchAndTrim) {
    int32_t values[SOURCE_COUNT + 1] = {};
    values[SRC_AIL] = 10000;
    Mixer m = make_line(SRC_AIL, 0, 50);
    // The offset is in percent and is added after scaling: 10000 * 50 % = 5000, plus 10 % = 1000,
    // gives 6000.
    m.offset = 10;
    MIXER_ApplyMixer(&m, values, nullptr);
    EXPECT_EQ(values[SRC_CH1], 6000);

    // behind a switch that is off the channel keeps its value; an inverted switch is on
    m.sw = SRC_GEAR1;
    values[SRC_GEAR1] = -10000;
    // Moving the source as well makes a wrongly active line visible: it would give -5000 + 1000 =
    // -4000 instead of the kept 6000.
    values[SRC_AIL] = -10000;
    MIXER_ApplyMixer(&m, values, nullptr);
    EXPECT_EQ(values[SRC_CH1], 6000);
    // Bit 0x80 inverts a switch or a source; the remaining bits hold the source number.
    m.sw = 0x80 | SRC_GEAR1;
    MIXER_ApplyMixer(&m, values, nullptr);
    EXPECT_EQ(values[SRC_CH1], -4000);

    // an inverted source subtracts its trim
    Model.trims[0].src = SRC_AIL;
    Model.trims[0].step = 10;
    // Value 5 at step 10 shifts the source by 5 * 10 * 10 = 500 units, so the inverted line yields
    // -2000 - 500 = -2500.
    Model.trims[0].value[0] = 5;
    Mixer inv = make_line(0x80 | SRC_AIL, 1);
    values[SRC_AIL] = 2000;
    MIXER_ApplyMixer(&inv, values, nullptr);
    EXPECT_EQ(values[SRC_CH1 + 1], -2500);
    inv.usetrim = 0;
    MIXER_ApplyMixer(&inv, values, nullptr);
    EXPECT_EQ(values[SRC_CH1 + 1], -2000);
}

TEST_F(MixerTest, LineOnSourceOrChannelOutOfRangeIsHarmless) {
    int32_t values[SOURCE_COUNT + 1] = {};
    // A marker in the source array, there to show that the line with the bad destination leaves
    // other entries alone.
    values[SRC_PPM1 + 7] = 1234;
    Mixer m = make_line(0x7f, 0);  // no such source: reads 0
    // Starts from a nonzero value so that the 0 below proves the line ran and wrote, rather than
    // being skipped.
    values[SRC_CH1] = 99;
    MIXER_ApplyMixer(&m, values, nullptr);
    EXPECT_EQ(values[SRC_CH1], 0);
    Mixer far = make_line(SRC_AIL, 200);  // no such channel: nothing written
    MIXER_ApplyMixer(&far, values, nullptr);
    EXPECT_EQ(values[SRC_PPM1 + 7], 1234);
    EXPECT_EQ(MIXER_GetSourceVal(0x7f, LIMIT_STEPS_ALL), 0);
    EXPECT_EQ(MIXER_GetChannel(26, LIMIT_STEPS_ALL), 0);
}

// The stages work in a fixed order: safety, scale, reverse, subtrim, range. Scale and limits are
// in percent, subtrim in tenths of a percent, and min is stored as a positive number, so min = 100
// stops at -10000. A scalar_neg that is set governs negative values only; left at its default,
// negative values follow scalar, as the case at -333 shows.
TEST_F(MixerTest, LimitStages) {
    struct Case {
        const char *what;
        int32_t value;
        Limit limit;
        unsigned stages;
        int32_t result;
    };
    Limit def{};
    MIXER_SetDefaultLimit(&def);
    // Copies the default limit and alters the copy, so a case differs from the defaults only in
    // the fields it names.
    auto with = [&](auto change) {
        Limit l = def;
        change(l);
        return l;
    };
    const Case cases[] = {
        {"within default range", 12000, def, LIMIT_STEPS_ALL, 12000},
        {"default max is 150 %", 20000, def, LIMIT_STEPS_ALL, 15000},
        {"default min is 150 %", -20000, def, LIMIT_STEPS_ALL, -15000},
        {"no range stage: 16 bits", 40000, def, LIMIT_STEPS_ALL & ~LIMIT_STEP_RANGE, 32767},
        {"reverse", 3000, with([](Limit &l) { l.flags = CH_REVERSE; }), LIMIT_STEPS_ALL, -3000},
        {"reverse then subtrim", 3000, with([](Limit &l) { l.flags = CH_REVERSE, l.subtrim = 50; }),
         LIMIT_STEPS_ALL, -2500},
        {"negative scale", -8000, with([](Limit &l) { l.scalar_neg = 50; }), LIMIT_STEPS_ALL,
         -4000},
        {"positive side keeps scalar", 8000, with([](Limit &l) { l.scalar_neg = 50; }),
         LIMIT_STEPS_ALL, 8000},
        {"scale before reverse", 8000, with([](Limit &l) { l.scalar = 50, l.flags = CH_REVERSE; }),
         LIMIT_STEPS_ALL, -4000},
        {"scale truncates", -333, with([](Limit &l) { l.scalar = 50; }), LIMIT_STEPS_ALL, -166},
        {"own limits", -12000, with([](Limit &l) { l.min = 100, l.max = 50; }), LIMIT_STEPS_ALL,
         -10000},
        {"own upper limit", 7000, with([](Limit &l) { l.min = 100, l.max = 50; }), LIMIT_STEPS_ALL,
         5000},
        {"safety overrides, then scale, reverse, subtrim", 5000, with([](Limit &l) {
             // The channel value 5000 is discarded for 20 % = 2000; scaling gives 1000, reversing
             // -1000, and the subtrim of -5 takes off another 50, which makes -1050.
             l.safetysw = SRC_GEAR1, l.safetyval = 20, l.scalar = 50, l.flags = CH_REVERSE;
             l.subtrim = -5;
         }),
         LIMIT_STEPS_ALL, -1050},
        {"safety stage not chosen", 5000, with([](Limit &l) { l.safetysw = SRC_GEAR1; }),
         LIMIT_STEP_RANGE, 5000},
        {"inverted safety switch is off", 5000,
         with([](Limit &l) { l.safetysw = 0x80 | SRC_GEAR1; }), LIMIT_STEPS_ALL, 5000},
        {"reverse only", 3000, with([](Limit &l) { l.flags = CH_REVERSE, l.scalar = 50; }),
         LIMIT_STEP_REVERSE, -3000},
    };
    for (const auto &c : cases) {
        int32_t values[SOURCE_COUNT + 1] = {};
        // The gear switch is on in all cases, so a safety value shows up only where the limit
        // names this switch and the stage is chosen.
        values[SRC_GEAR1] = 10000;
        values[SRC_CH1 + 4] = c.value;
        EXPECT_EQ(MIXER_ApplyLimits(4, &c.limit, values, nullptr, c.stages), c.result) << c.what;
    }
}

// Speed limiting needs the previous outputs: the result moves from the previous value toward the
// target by at most one step. A distance shorter than the step is covered exactly, as from 9800 to
// 10000.
TEST_F(MixerTest, SpeedLimitsTheChangePerCycleButNotTheSafetyValue) {
    Limit l{};
    MIXER_SetDefaultLimit(&l);
    l.speed = 60;  // 500 units per cycle
    int32_t values[SOURCE_COUNT + 1] = {};
    int32_t previous[NUM_OUT_CHANNELS] = {};
    struct Case {
        int32_t prev, value, result;
    } cases[] = {{0, 10000, 500},
                 {0, -10000, -500},
                 {0, 300, 300},
                 {9800, 10000, 10000},
                 {-2000, 5000, -1500}};
    for (const auto &c : cases) {
        previous[0] = c.prev;
        values[SRC_CH1] = c.value;
        EXPECT_EQ(MIXER_ApplyLimits(0, &l, values, previous, LIMIT_STEPS_ALL), c.result);
        // Without previous values there is nothing to move from, so the target comes back at once.
        EXPECT_EQ(MIXER_ApplyLimits(0, &l, values, nullptr, LIMIT_STEPS_ALL), c.value);
    }
    // Integer division drops the fraction twice: 10000 / 60 = 166, times 5 is 830, and 830 / 100 =
    // 8.
    l.speed = 1;  // ((10000 / 60) * 5) / 100 = 8
    previous[0] = 0;
    values[SRC_CH1] = 10000;
    EXPECT_EQ(MIXER_ApplyLimits(0, &l, values, previous, LIMIT_STEPS_ALL), 8);

    // through the cycle: the previous output feeds the next step; safety jumps at once
    set_lines({make_line(SRC_THR, 0)});
    Model.limits[0].speed = 60;
    Model.limits[0].safetysw = SRC_GEAR1;
    Model.limits[0].safetyval = -100;
    headless::set_input(SRC_THR, 10000);
    cycles(1);
    EXPECT_EQ(Channels[0], 500);
    cycles(1);
    EXPECT_EQ(Channels[0], 1000);
    headless::set_input(SRC_GEAR1, 10000);
    cycles(1);
    EXPECT_EQ(Channels[0], -10000);
    headless::set_input(SRC_GEAR1, -10000);
    cycles(1);
    // The way back starts at the safety value, since that was the last output: -10000 + 500 =
    // -9500.
    EXPECT_EQ(Channels[0], -9500);
}

TEST_F(MixerTest, VirtualChannelsGetTrimsButNoLimits) {
    // 40000 lies above both the default limit of 150 % and the 16-bit range, so either clamp would
    // show.
    raw()[SRC_VIRT1] = 40000;
    EXPECT_EQ(MIXER_GetChannel(NUM_OUT_CHANNELS, LIMIT_STEPS_ALL), 40000);
    Model.trims[0].src = SRC_VIRT1;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = -10;
    EXPECT_EQ(MIXER_GetChannel(NUM_OUT_CHANNELS, LIMIT_STEPS_ALL), 39000);
    // Trims are not one of the limit stages: they are added even when no stage is asked for.
    EXPECT_EQ(MIXER_GetSourceVal(SRC_VIRT1, 0), 39000);

    // Left uninitialised on purpose of the comparison below, which then depends on MIXER_GetLimit
    // filling the whole record with zeros.
    Limit l;
    MIXER_GetLimit(NUM_OUT_CHANNELS, &l);
    Limit zero{};
    EXPECT_EQ(std::memcmp(&l, &zero, sizeof(l)), 0);
    Limit changed = zero;
    changed.max = 1;
    MIXER_SetLimit(NUM_OUT_CHANNELS, &changed);  // no such limit: nothing happens
    // The same record is stored for a real channel, which shows that the call before was ignored
    // because of its channel number.
    MIXER_SetLimit(3, &changed);
    MIXER_GetLimit(3, &l);
    EXPECT_EQ(l.max, 1);
}

TEST_F(MixerTest, SourceValuesAndSourcesAsSwitches) {
    Model.limits[0].scalar = 50;
    Model.limits[0].flags = CH_REVERSE;
    raw()[SRC_CH1] = 8000;
    // With only the safety stage chosen, the scale and the reversal set above are left out; with
    // all stages 8000 becomes 4000 and then -4000.
    EXPECT_EQ(MIXER_GetSourceVal(SRC_CH1, LIMIT_STEP_SAFETY), 8000);
    EXPECT_EQ(MIXER_GetSourceVal(SRC_CH1, LIMIT_STEPS_ALL), -4000);
    Model.limits[0].safetysw = SRC_GEAR0;
    Model.limits[0].safetyval = 30;
    raw()[SRC_GEAR0] = 10000;
    EXPECT_EQ(MIXER_GetSourceVal(SRC_CH1, LIMIT_STEP_SAFETY), 3000);
    raw()[SRC_PPM1] = 1234;
    EXPECT_EQ(MIXER_GetSourceVal(SRC_PPM1, LIMIT_STEP_SAFETY), 1234);

    // A source counts as on above -9000, so a centred stick is on and exactly -9000 is off.
    // Inversion swaps the two, but no source at all is off even with the inversion bit set.
    struct Case {
        unsigned src;
        int32_t value;
        unsigned on;
    } cases[] = {
        {SRC_GEAR1, -10000, 0},       {SRC_GEAR1, 10000, 1},   {SRC_AIL, 0, 1},
        {SRC_AIL, -9000, 0},          {SRC_AIL, -8999, 1},     {0x80 | SRC_GEAR1, -10000, 1},
        {0x80 | SRC_GEAR1, 10000, 0}, {SOURCE_NONE, 10000, 0}, {0x80, 10000, 0},
    };
    for (const auto &c : cases) {
        // Source number 0 has no value of its own, so nothing is planted for it.
        if (c.src & SOURCE_MASK) raw()[c.src & SOURCE_MASK] = c.value;
        EXPECT_EQ(MIXER_SourceAsBoolean(c.src), c.on) << c.src << " " << c.value;
    }
}

TEST_F(MixerTest, CachedInputsCopyOnlyRealMovement) {
    int32_t cache[INPUT_COUNT + 1] = {};
    headless::set_input(SRC_AIL, 100);
    headless::set_input(SRC_GEAR1, 10000);
    cycles(1);
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 100), 1u);
    EXPECT_EQ(cache[SRC_AIL], 0);  // moved by exactly the threshold
    EXPECT_EQ(cache[SRC_GEAR1], 10000);
    // Only values that are copied move the reference: the switch now matches the cache, while the
    // aileron is still 100 away from its cached 0.
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 100), 0u);
    // The input moved by just 1 since the last cycle, but distance is measured from the cached
    // value, so slow drift adds up until it passes the threshold.
    headless::set_input(SRC_AIL, 101);
    cycles(1);
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 100), 1u);
    EXPECT_EQ(cache[SRC_AIL], 101);
}

// A, E and C come from the first three virtual channels, are scaled by their mix and inverted
// before they are combined. For the 120 type the outputs are C - E, C + E/2 + A and C + E/2 - A.
// With a mix of 60 and E inverted that is A 600, E -1200, C 1800, hence 3000, 1800 and 600. The
// type without a swash passes A, E and C through and ignores mix and inversion flags alike.
TEST_F(MixerTest, SwashOutputs) {
    struct Case {
        uint32_t type;
        uint8_t mix, invert;
        int32_t a, e, c;
        int32_t out[3];
    } cases[] = {
        {SWASH_TYPE_120, 100, 0, 0, 0, 5000, {5000, 5000, 5000}},
        {SWASH_TYPE_120, 100, 0, 0, 2000, 0, {-2000, 1000, 1000}},
        {SWASH_TYPE_120, 100, 0, 1000, 2000, 3000, {1000, 5000, 3000}},
        {SWASH_TYPE_120, 100, 0, 0, -3, 0, {3, -1, -1}},  // halves truncate toward zero
        {SWASH_TYPE_120X, 100, 0, 1000, 2000, 3000, {2000, 5500, 1500}},
        {SWASH_TYPE_140, 100, 0, 1000, 2000, 3000, {1000, 6000, 4000}},
        {SWASH_TYPE_90, 100, 0, 1000, 2000, 3000, {1000, 4000, 2000}},
        {SWASH_TYPE_120, 60, SWASH_INV_ELEVATOR, 1000, 2000, 3000, {3000, 1800, 600}},
        {SWASH_TYPE_90,
         100,
         SWASH_INV_AILERON | SWASH_INV_COLLECTIVE,
         1000,
         2000,
         3000,
         {-5000, -4000, -2000}},
        {SWASH_TYPE_NONE, 100, SWASH_INV_ELEVATOR, 1000, 2000, 3000, {1000, 2000, 3000}},
    };
    for (const auto &c : cases) {
        Model.swash_type = static_cast<SwashType>(c.type);
        Model.swash_invert = c.invert;
        for (auto &m : Model.swashmix) m = c.mix;
        int32_t values[SOURCE_COUNT + 1] = {};
        values[SRC_VIRT1] = c.a;
        values[SRC_VIRT1 + 1] = c.e;
        values[SRC_VIRT1 + 2] = c.c;
        for (unsigned n = 1; n <= 3; n++) {
            EXPECT_EQ(MIXER_CreateCyclicOutput(values, n), c.out[n - 1])
                << "type " << c.type << " output " << n;
        }
    }
}

TEST_F(MixerTest, ChannelFollowsTheActiveLineAndHoldsWhenNoneIs) {
    // Lines run in order, so the later line replaces the aileron value while its switch is on, and
    // the first line shows again when it is off.
    set_lines({make_line(SRC_AIL, 0), make_line(SRC_ELE, 0, 100, MUX_REPLACE, SRC_GEAR1)});
    set_lines({make_line(SRC_THR, 1, 100, MUX_REPLACE, SRC_GEAR1)});
    headless::set_input(SRC_AIL, 3000);
    headless::set_input(SRC_ELE, -7000);
    headless::set_input(SRC_THR, 4000);
    headless::set_input(SRC_GEAR1, 10000);
    cycles(1);
    EXPECT_EQ(Channels[0], -7000);
    EXPECT_EQ(Channels[1], 4000);
    headless::set_input(SRC_GEAR1, -10000);
    // The throttle moves while its line is off, so a channel that still followed it would read
    // -4000; forty cycles show that the held value does not fade.
    headless::set_input(SRC_THR, -4000);
    cycles(40);
    EXPECT_EQ(Channels[0], 3000);
    EXPECT_EQ(Channels[1], 4000);  // its only line is off: the last value stays
}

// A larger line value means slower movement, with a step of 100000 / value per cycle: 1000 gives
// 100 units and 100 gives 1000 units. The travel from -10000 to 10000 is 20000 units, hence 200
// cycles.
TEST_F(MixerTest, DelayLineTakesTwoHundredCyclesForFullTravel) {
    Mixer rate = make_line(SRC_AUX4, 0, 10, MUX_DELAY);
    rate.curve.type = CURVE_FIXED;  // line value 10000 * 10 % = 1000: 100 units per cycle
    set_lines({make_line(SRC_AIL, 0), rate});
    headless::set_input(SRC_AIL, -10000);
    // More cycles than the way down needs, so that the timed run starts from rest at the end of
    // the travel.
    cycles(250);
    ASSERT_EQ(Channels[0], -10000);

    headless::set_input(SRC_AIL, 10000);
    int taken = 0;
    int32_t last = Channels[0];
    // The cap ends the loop should the channel never reach its target.
    while (Channels[0] != 10000 && taken < 1000) {
        cycles(1);
        taken++;
        ASSERT_EQ(Channels[0] - last, 100) << "cycle " << taken;
        last = Channels[0];
    }
    EXPECT_EQ(taken, 200);
    // 250 cycles to settle plus the 200 counted ones: each counted cycle ran the mixer exactly
    // once.
    EXPECT_EQ(headless::mixer_runs(), 450u);

    // a line value below one percent passes the target straight through
    Mixer slight = make_line(SRC_AUX5, 0, 100, MUX_DELAY);
    headless::set_input(SRC_AUX5, 50);
    set_lines({make_line(SRC_AIL, 0), slight});
    headless::set_input(SRC_AIL, -10000);
    cycles(1);
    EXPECT_EQ(Channels[0], -10000);

    // exactly one percent is a delay already: 1000 units per cycle
    headless::set_input(SRC_AUX5, 100);
    headless::set_input(SRC_AIL, 10000);
    cycles(1);
    EXPECT_EQ(Channels[0], -9000);
}

TEST_F(MixerTest, BeepLineSoundsOncePerPassage) {
    Mixer beep = make_line(SRC_AUX4, 0, 50, MUX_BEEP);  // beeps at 5000
    beep.curve.type = CURVE_FIXED;
    set_lines({make_line(SRC_AIL, 0), beep});
    struct Step {
        int32_t stick;
        unsigned beeps;
    } steps[] = {
        {0, 0},    {6000, 1},  // passes 5000
        {6000, 1},             // held: re-armed (more than 100 away) but not passing
        {5005, 2},             // within 10 of the line value
        {5050, 2},             // still near: not re-armed
        {4000, 3},             // passes it downwards
        {4000, 3},
    };
    for (const auto &s : steps) {
        headless::set_input(SRC_AIL, s.stick);
        // Ten cycles per step show that a resting stick does not beep again. In the step from 5050
        // to 4000 re-arming and passing fall into the same cycle, so re-arming has to be decided
        // first.
        cycles(10);
        EXPECT_EQ(beeps(), s.beeps) << "stick " << s.stick;
        // The beep line only listens: the channel keeps the value of the line before it.
        EXPECT_EQ(Channels[0], s.stick);
    }
    const auto &tone = headless::tones().back();
    EXPECT_EQ(tone.volume, 100u);
    EXPECT_EQ(tone.duration_ms, 100u);
}

// A glider: dual rate and camber on the aileron, camber compensation on the elevator, and a
// flaperon that reads the aileron channel, reversed, with a subtrim.
TEST_F(MixerTest, GliderWithSeveralLinesPerChannel) {
    Mixer ail_high = make_line(SRC_AIL, 0);
    ail_high.curve = make_curve(CURVE_EXPO, {40, 40});
    // Copied after the curve is set, so both rates share the expo curve and differ in scale and
    // switch.
    Mixer ail_low = ail_high;
    ail_low.scalar = 60;
    ail_low.sw = SRC_AIL_DR1;
    Mixer camber = make_line(SRC_AUX4, 0, 20, MUX_ADD);
    // Order matters: the low rate replaces the high one, and camber comes last so that it adds to
    // whichever of them is active.
    set_lines({ail_high, ail_low, camber});
    Mixer comp = make_line(SRC_AUX4, 1, -10, MUX_ADD);
    comp.usetrim = 0;
    set_lines({make_line(SRC_ELE, 1), comp});
    // Uses channel 1 as a source; the checks after a single cycle rely on channel 1 being computed
    // before channel 6 reads it.
    set_lines({make_line(SRC_CH1, 5, -100), make_line(SRC_AUX4, 5, 20, MUX_ADD)});
    Model.limits[5].flags = CH_REVERSE;
    Model.limits[5].subtrim = 50;
    Model.trims[0] = Trim{SRC_AIL, BUT_TRIM_RH_POS, BUT_TRIM_RH_NEG, 10, 0, {10}};

    headless::set_input(SRC_AIL, 5000);
    headless::set_input(SRC_ELE, -4000);
    headless::set_input(SRC_AUX4, 10000);
    headless::set_input(SRC_AIL_DR0, 10000);
    headless::set_input(SRC_AIL_DR1, -10000);
    // Expo 40 blends 60 % linear with 40 % cubic: 0.6 * 50 % + 0.4 * 12.5 % = 35 %. The trim is
    // added after curve and scale, so the low rate below does not shrink it.
    cycles(1);
    // expo 40 at 50 % is 3500, the trim adds 1000, camber 2000
    EXPECT_EQ(Channels[0], 6500);
    EXPECT_EQ(Channels[1], -5000);
    // -6500 + 2000, reversed, + 5 %
    EXPECT_EQ(Channels[5], 5000);

    headless::set_input(SRC_AIL_DR0, -10000);
    headless::set_input(SRC_AIL_DR1, 10000);
    cycles(1);
    EXPECT_EQ(Channels[0], 5100);  // 3500 * 60 % + 1000 + 2000
    // -5100 + 2000 = -3100, reversed to 3100, plus the subtrim of 500.
    EXPECT_EQ(Channels[5], 3600);
}

TEST_F(MixerTest, HelicopterWith120Swash) {
    Model.type = MODELTYPE_HELI;
    Model.swash_type = SWASH_TYPE_120;
    // cyclic channels have no lines of their own: a line stored for one is dropped
    MIXER_SetTemplate(0, MIXERTEMPLATE_CYC1);
    MIXER_SetTemplate(1, MIXERTEMPLATE_CYC2);
    MIXER_SetTemplate(5, MIXERTEMPLATE_CYC3);
    // The virtual channels carry aileron, elevator and collective; the three cyclic outputs are
    // computed from them.
    set_lines({make_line(SRC_AIL, NUM_OUT_CHANNELS)}, MIXERTEMPLATE_SIMPLE);
    set_lines({make_line(SRC_ELE, NUM_OUT_CHANNELS + 1)}, MIXERTEMPLATE_SIMPLE);
    set_lines({make_line(SRC_THR, NUM_OUT_CHANNELS + 2)}, MIXERTEMPLATE_SIMPLE);
    set_lines({make_line(SRC_THR, 2)}, MIXERTEMPLATE_SIMPLE);
    Mixer stray = make_line(SRC_RUD, 0);
    // The call reports success although the line is not kept; the empty list read back below is
    // the proof.
    EXPECT_EQ(MIXER_SetMixers(&stray, 1), 1);
    MIXER_SetMixers(nullptr, 0);
    Mixer lines[10];
    EXPECT_EQ(MIXER_GetMixers(0, lines, 10), 0);

    headless::set_input(SRC_AIL, 1000);
    headless::set_input(SRC_ELE, 2000);
    headless::set_input(SRC_THR, 3000);
    headless::set_input(SRC_RUD, 9000);
    cycles(1);
    // mixes of 60 %: A 600, E 1200, C 1800
    EXPECT_EQ(Channels[0], 600);
    EXPECT_EQ(Channels[1], 3000);
    EXPECT_EQ(Channels[5], 1800);
    EXPECT_EQ(Channels[2], 3000);

    Model.swash_type = SWASH_TYPE_NONE;
    cycles(1);
    EXPECT_EQ(Channels[1], 2000);  // Cyclic2 carries virtual channel 2 unchanged
}

TEST_F(MixerTest, TrainerTakesOverSticksOrChannels) {
    set_lines({make_line(SRC_ELE, 1)});
    Model.ppm_map[0] = SRC_ELE;
    Model.train_sw = SRC_GEAR1;
    // The trainer mode sits in the bits from 6 upward, and the low bits hold the number of PPM
    // channels.
    Model.ppmin_mode = (PPMIN_STICK << 6) | 4;
    ppmChannels[0] = 4321;
    headless::set_input(SRC_ELE, -2000);
    headless::set_input(SRC_GEAR1, 10000);
    cycles(2);  // the first cycle still sees the switch off: ELE comes before GEAR1
    EXPECT_EQ(Channels[1], -2000);  // no frames: the stick value is held
    // Marks frames as arriving; from here on the trainer value may replace the stick.
    ppmSync = 1;
    cycles(1);
    EXPECT_EQ(Channels[1], 4321);
    headless::set_input(SRC_GEAR1, -10000);
    cycles(2);
    EXPECT_EQ(Channels[1], -2000);

    // channel mode: the trainer value replaces the output, no limits
    Model.ppmin_mode = PPMIN_CHANNEL << 6;
    // In this mode the map holds the index of an output, counted from 0, where stick mode holds a
    // source number.
    Model.ppm_map[0] = 1;
    // With the reversal applied the output would be -12345, so the check shows that limits are
    // bypassed.
    Model.limits[1].flags = CH_REVERSE;
    headless::set_input(SRC_GEAR1, 10000);
    ppmChannels[0] = 12345;
    cycles(1);
    EXPECT_EQ(Channels[1], 12345);
    ppmSync = 0;
    cycles(1);
    EXPECT_EQ(Channels[1], 12345);  // held while no frames arrive

    // extend mode: PPM inputs become sources, up to the channel count
    Model.ppmin_mode = (PPMIN_EXTEND << 6) | 2;
    ppmSync = 1;
    ppmChannels[1] = -777;
    // The third PPM input lies beyond the two channels of the mode, so its source stays 0.
    ppmChannels[2] = 555;
    cycles(1);
    EXPECT_EQ(MIXER_GetSourceVal(SRC_PPM1 + 1, 0), -777);
    EXPECT_EQ(MIXER_GetSourceVal(SRC_PPM1 + 2, 0), 0);
}

TEST_F(MixerTest, InitClearsOutputsAndSources) {
    set_lines({make_line(SRC_AIL, 0)});
    headless::set_input(SRC_AIL, 5000);
    cycles(1);
    ASSERT_EQ(Channels[0], 5000);
    MIXER_Init();
    EXPECT_EQ(Channels[0], 0);
    EXPECT_EQ(raw()[SRC_AIL], 0);
    EXPECT_EQ(raw()[SRC_CH1], 0);
    EXPECT_STREQ(MIXER_TemplateName(MIXERTEMPLATE_EXPO_DR), "Expo&DR");
    // Numbers without a name still give a usable string: "Unknown" for templates, an empty one for
    // swash types.
    EXPECT_STREQ(MIXER_TemplateName(7), "Unknown");
    EXPECT_STREQ(MIXER_SwashType(SWASH_TYPE_120X), "120X");
    EXPECT_STREQ(MIXER_SwashType(5), "");
    EXPECT_STREQ(MIXER_MUXTYPE_VAL[MUX_MULTIPLY], "multiply");
    EXPECT_STREQ(CHAN_TEMPLATE_VAL[MIXERTEMPLATE_EXPO_DR], "expo_dr");
}
}  // namespace
