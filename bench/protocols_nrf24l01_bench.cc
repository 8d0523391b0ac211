// One step of each NRF24L01 protocol's periodic callback: SymaX, V202, KN, HiSky, LOLI, iNAV
// and CFlie. The radio bus answers as the desktop's does (no recording), so the figures are the
// firmware's own. The clock is moved far past the deadlines, so that every tick runs exactly one
// step; after the first few steps of binding every module is in its data phase.
#include <benchmark/benchmark.h>

#include "bench/millisecond_steps.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {

struct Setup {
    Protocols protocol;
    uint8_t channels;
    int16_t opt0, opt1;
    uint32_t fixed_id;
};

void run(benchmark::State &state, const Setup &s) {
    headless::reset();
    radio_bus::recording = false;
    Transmitter.module_enable[NRF24L01].port = 1;
    Model.protocol = s.protocol;
    Model.num_channels = s.channels;
    Model.protocol_opts[0] = s.opt0;
    Model.protocol_opts[1] = s.opt1;
    Model.fixed_id = s.fixed_id;
    for (int i = 0; i < s.channels; i++) Channels[i] = (i % 2 ? -1 : 1) * 1234 * (i + 1);
    PROTOCOL_Init(1);
    headless::set_time(CLOCK_getms() + 0x40000000);
    bench_millisecond_steps(state);
}

void BM_SymaxStep(benchmark::State &st) { run(st, {PROTOCOL_SYMAX, 9, 0, 0, 1}); }
void BM_SymaxX5cStep(benchmark::State &st) { run(st, {PROTOCOL_SYMAX, 9, 1, 0, 1}); }
void BM_V202Step(benchmark::State &st) { run(st, {PROTOCOL_V202, 12, 0, 1, 1}); }
void BM_KnStep(benchmark::State &st) { run(st, {PROTOCOL_KN, 11, 1, 0, 1}); }
void BM_HiskyStep(benchmark::State &st) { run(st, {PROTOCOL_HISKY, 7, 0, 0, 0}); }
void BM_HiskyHk310Step(benchmark::State &st) { run(st, {PROTOCOL_HISKY, 7, 1, 0, 0}); }
void BM_LoliStep(benchmark::State &st) { run(st, {PROTOCOL_LOLI, 8, 0, 0, 1}); }
void BM_InavStep(benchmark::State &st) { run(st, {PROTOCOL_INAV, 16, 0, 0, 1}); }
void BM_CflieRpytStep(benchmark::State &st) { run(st, {PROTOCOL_CFLIE, 5, 1, 0, 180}); }
void BM_CflieCppmStep(benchmark::State &st) { run(st, {PROTOCOL_CFLIE, 12, 2, 1, 180}); }
void BM_CflieSearchStep(benchmark::State &st) { run(st, {PROTOCOL_CFLIE, 5, 0, 0, 0}); }

}  // namespace

constexpr int STEPS = 200000;
BENCHMARK(BM_SymaxStep)->Iterations(STEPS);
BENCHMARK(BM_SymaxX5cStep)->Iterations(STEPS);
BENCHMARK(BM_V202Step)->Iterations(STEPS);
BENCHMARK(BM_KnStep)->Iterations(STEPS);
BENCHMARK(BM_HiskyStep)->Iterations(STEPS);
BENCHMARK(BM_HiskyHk310Step)->Iterations(STEPS);
BENCHMARK(BM_LoliStep)->Iterations(STEPS);
BENCHMARK(BM_InavStep)->Iterations(STEPS);
BENCHMARK(BM_CflieRpytStep)->Iterations(STEPS);
BENCHMARK(BM_CflieCppmStep)->Iterations(STEPS);
BENCHMARK(BM_CflieSearchStep)->Iterations(STEPS);
