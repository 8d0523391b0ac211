// One mixer cycle for a typical model and for a model that fills every slot, and curve
// evaluation. Besides time, each run reports the user-space instructions per cycle when the
// kernel lets us count them (valgrind --tool=callgrind gives the same figure everywhere).
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "bench/instruction_counter.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/curves.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "tests/support/headless.h"

namespace {

Mixer line(uint8_t src, uint8_t dest, uint8_t curve, int8_t scalar, uint8_t sw = 0) {
    Mixer m{};
    m.src = src;
    m.dest = dest;
    m.sw = sw;
    m.scalar = scalar;
    m.usetrim = 1;
    m.curve.type = curve & 0x7f;
    if (curve == CURVE_EXPO) m.curve.points[0] = m.curve.points[1] = 30;
    return m;
}

void start(int32_t stick) {
    headless::reset();
    Transmitter.stick_mode = 2;
    for (int i = 1; i <= 6; i++) headless::set_input(i, stick * i / 6);
    for (int i = 7; i <= 20; i++) headless::set_input(i, i % 2 ? 10000 : -10000);
}

// Four sticks with expo and a dual rate each on aileron, elevator and rudder, throttle, gear
// and two knobs: 11 lines on 8 channels, trims on the four sticks.
void typical_model() {
    start(3000);
    const uint8_t sticks[3][3] = {
        {SRC_AIL, 0, SRC_AIL_DR1}, {SRC_ELE, 1, SRC_ELE_DR1}, {SRC_RUD, 3, SRC_RUD_DR1}};
    for (const auto &s : sticks) {
        Mixer m[2] = {line(s[0], s[1], CURVE_EXPO, 100), line(s[0], s[1], CURVE_EXPO, 70, s[2])};
        MIXER_SetTemplate(s[1], MIXERTEMPLATE_EXPO_DR);
        MIXER_SetMixers(m, 2);
    }
    const uint8_t singles[5][2] = {
        {SRC_THR, 2}, {SRC_GEAR1, 4}, {SRC_AUX4, 5}, {SRC_AUX5, 6}, {SRC_FMODE1, 7}};
    for (const auto &s : singles) {
        Mixer m = line(s[0], s[1], CURVE_NONE, 100);
        MIXER_SetTemplate(s[1], MIXERTEMPLATE_SIMPLE);
        MIXER_SetMixers(&m, 1);
    }
    for (int i = 0; i < 4; i++) Model.trims[i] = Trim{uint8_t(i + 1), 0, 0, 10, 0, {5}};
    Model.num_channels = 8;
}

// Every slot in use, smoothed 13-point curves, lines behind switches, channels reading
// channels, trims selected by switches and every limit stage on all 16 outputs.
void worst_model() {
    start(4321);
    for (auto &t : Model.templates) t = MIXERTEMPLATE_COMPLEX;
    for (int i = 0; i < NUM_MIXERS; i++) {
        uint8_t dest = i % NUM_CHANNELS;
        uint8_t src = i % 3 == 0 ? SRC_CH1 + (dest + 1) % NUM_CHANNELS : 1 + i % INPUT_COUNT;
        Mixer &m = Model.mixers[i];
        m = line(src, dest, CURVE_13POINT, 90, i % 2 ? SRC_GEAR1 + 0x80 * (i % 4 == 1) : 0);
        m.curve.smooth = 1;
        for (int p = 0; p < CURVE_MAX_POINTS; p++) m.curve.points[p] = -100 + p * 16 + i % 5;
        m.muxtype = i % 5 < 3 ? MUX_ADD : MUX_MULTIPLY;
    }
    for (int i = 0; i < NUM_TRIMS; i++) {
        Model.trims[i] =
            Trim{uint8_t(i < 4 ? i + 1 : SRC_CH1 + i), 0, 0, 10, SRC_FMODE0, {1, 2, 3, 4, 5, 6}};
    }
    for (auto &l : Model.limits) {
        l.flags = CH_REVERSE;
        l.safetysw = SRC_MIX0;
        l.safetyval = 10;
        l.max = 120;
        l.min = 110;
        l.scalar = 90;
        l.scalar_neg = 80;
        l.speed = 100;
        l.subtrim = 25;
    }
}

void run_cycles(benchmark::State &state) {
    InstructionCounter counter;
    MIXER_CalcChannels();
    const long before = counter.read_count();
    for (auto _ : state) {
        MIXER_CalcChannels();
        benchmark::DoNotOptimize(Channels[0]);
    }
    const long instr = counter.read_count() - before;
    if (before >= 0) {
        state.counters["instructions/cycle"] = static_cast<double>(instr) / state.iterations();
    }
}

void BM_MixerCycleTypical(benchmark::State &state) {
    typical_model();
    run_cycles(state);
}

void BM_MixerCycleWorstCase(benchmark::State &state) {
    worst_model();
    run_cycles(state);
}

void BM_CurveEvaluate(benchmark::State &state) {
    Curve curve{};
    curve.type = static_cast<uint8_t>(state.range(0));
    curve.smooth = state.range(1);
    for (int p = 0; p < CURVE_MAX_POINTS; p++) curve.points[p] = -100 + p * 15;
    curve.points[0] = curve.points[1] = 40;  // expo and dead band
    int32_t x = -10000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CURVE_Evaluate(x, &curve));
        x = x >= 10000 ? -10000 : x + 37;
    }
}

BENCHMARK(BM_MixerCycleTypical);
BENCHMARK(BM_MixerCycleWorstCase);
BENCHMARK(BM_CurveEvaluate)
    ->ArgNames({"type", "smooth"})
    ->Args({CURVE_EXPO, 0})
    ->Args({CURVE_DEADBAND, 0})
    ->Args({CURVE_5POINT, 0})
    ->Args({CURVE_13POINT, 0})
    ->Args({CURVE_13POINT, 1});

}  // namespace
