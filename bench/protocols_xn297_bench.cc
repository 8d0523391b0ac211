// One callback step of each module of the XN297 family (and FQ777) in its data phase, with the
// radio bus answering as the desktop's does. The clock is moved far past the deadlines, so
// every tick runs exactly one step; a step that sends builds the packet, its XN297 frame with the
// software CRC (or FQ777's own frame) and writes it.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "bench/millisecond_steps.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {

void start(Protocols protocol, std::initializer_list<int16_t> opts) {
    headless::reset();
    radio_bus::recording = false;
    Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
    Model.protocol = protocol;
    Model.num_channels = 12;
    int i = 0;
    for (int16_t v : opts) Model.protocol_opts[i++] = v;
    for (int ch = 0; ch < 12; ch++) Channels[ch] = (ch % 2 ? 1 : -1) * 3000 * (ch % 4);
    PROTOCOL_Init(1);
    headless::advance_ms(400000);  // well into the data phase
    headless::set_time(CLOCK_getms() + 0x40000000);
}

void run(benchmark::State &state, Protocols protocol, std::initializer_list<int16_t> opts) {
    start(protocol, opts);
    bench_millisecond_steps(state);
}

void BM_BayangStep(benchmark::State &s) { run(s, PROTOCOL_BAYANG, {0, 0, 0}); }
void BM_BayangStepWithTelemetry(benchmark::State &s) { run(s, PROTOCOL_BAYANG, {1, 0, 1}); }
void BM_Cx10Step(benchmark::State &s) { run(s, PROTOCOL_CX10, {0}); }
void BM_Cx10Q282Step(benchmark::State &s) { run(s, PROTOCOL_CX10, {3}); }
void BM_MjxqStep(benchmark::State &s) { run(s, PROTOCOL_MJXQ, {0}); }
void BM_MjxqPlainStep(benchmark::State &s) { run(s, PROTOCOL_MJXQ, {3}); }
void BM_H83dStep(benchmark::State &s) { run(s, PROTOCOL_H8_3D, {0}); }
void BM_Cg023Step(benchmark::State &s) { run(s, PROTOCOL_CG023, {0, 1}); }
void BM_Gd00xStep(benchmark::State &s) { run(s, PROTOCOL_GD00X, {}); }
void BM_Fq777Step(benchmark::State &s) { run(s, PROTOCOL_FQ777, {0}); }

}  // namespace

constexpr int STEPS = 200000;
BENCHMARK(BM_BayangStep)->Iterations(STEPS);
BENCHMARK(BM_BayangStepWithTelemetry)->Iterations(STEPS);
BENCHMARK(BM_Cx10Step)->Iterations(STEPS);
BENCHMARK(BM_Cx10Q282Step)->Iterations(STEPS);
BENCHMARK(BM_MjxqStep)->Iterations(STEPS);
BENCHMARK(BM_MjxqPlainStep)->Iterations(STEPS);
BENCHMARK(BM_H83dStep)->Iterations(STEPS);
BENCHMARK(BM_Cg023Step)->Iterations(STEPS);
BENCHMARK(BM_Gd00xStep)->Iterations(STEPS);
BENCHMARK(BM_Fq777Step)->Iterations(STEPS);
