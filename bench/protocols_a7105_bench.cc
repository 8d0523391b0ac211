// One step of the periodic callback of each A7105 module and of Bugs3Mini, in the phase a
// model spends its time in (data; for AFHDS-2A also a bind without answer). The radio bus
// answers as the desktop's does (no recording). The clock is moved far past the deadlines, so
// that every tick runs exactly one callback step; "instructions" is the mean per step.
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
    int module;
    bool bind;
    int16_t opts[3];
};

void start(const Setup &s) {
    headless::reset();
    radio_bus::recording = false;
    Transmitter.module_enable[s.module].port = 0xAAAAAAAA;
    Model.protocol = s.protocol;
    Model.num_channels = static_cast<uint8_t>(PROTOCOL_Info(s.protocol).max_channels);
    Model.fixed_id = 0x12345678;
    for (int i = 0; i < 3; i++) Model.protocol_opts[i] = s.opts[i];
    for (int ch = 0; ch < 16; ch++) Channels[ch] = ch * 1250 - 10000;
    PROTOCOL_Init(1);
    if (s.bind) PROTOCOL_Bind();
    headless::set_time(CLOCK_getms() + 0x40000000);
}

void run(benchmark::State &state, Setup s) {
    start(s);
    bench_millisecond_steps(state);
}

void BM_Afhds2aStep(benchmark::State &st) { run(st, {PROTOCOL_AFHDS2A, A7105, false, {0, 50, 0}}); }
void BM_Afhds2aBindStep(benchmark::State &st) {
    run(st, {PROTOCOL_AFHDS2A, A7105, true, {0, 50, 0}});
}
void BM_FlyskyStep(benchmark::State &st) { run(st, {PROTOCOL_FLYSKY, A7105, false, {2, 0, 0}}); }
void BM_HubsanH107BindStep(benchmark::State &st) {
    run(st, {PROTOCOL_HUBSAN, A7105, false, {0, 5885, 0}});
}
void BM_HubsanH501Step(benchmark::State &st) {
    run(st, {PROTOCOL_HUBSAN, A7105, false, {2, 5885, 0}});
}
void BM_Bugs3Step(benchmark::State &st) { run(st, {PROTOCOL_BUGS3, A7105, false, {0, 0, 0}}); }
void BM_JoyswayStep(benchmark::State &st) { run(st, {PROTOCOL_JOYSWAY, A7105, false, {0, 0, 0}}); }
void BM_Bugs3MiniStep(benchmark::State &st) {
    run(st, {PROTOCOL_BUGS3MINI, NRF24L01, false, {0, 0, 0}});
}

}  // namespace

// A fixed count keeps every iteration behind the protocol's deadline.
constexpr int STEPS = 200000;
BENCHMARK(BM_Afhds2aStep)->Iterations(STEPS);
BENCHMARK(BM_Afhds2aBindStep)->Iterations(STEPS);
BENCHMARK(BM_FlyskyStep)->Iterations(STEPS);
BENCHMARK(BM_HubsanH107BindStep)->Iterations(STEPS);
BENCHMARK(BM_HubsanH501Step)->Iterations(STEPS);
BENCHMARK(BM_Bugs3Step)->Iterations(STEPS);
BENCHMARK(BM_JoyswayStep)->Iterations(STEPS);
BENCHMARK(BM_Bugs3MiniStep)->Iterations(STEPS);
