// One step of the QARO protocol's periodic callback, and one tick that runs both the mixer and a
// protocol step. The radio bus answers as the desktop's does (no recording), so the figures are
// the firmware's own. The clock is moved far past the deadlines, so that every tick runs exactly
// one step of each callback that is switched on.
#include <benchmark/benchmark.h>

#include "bench/millisecond_steps.h"
#include "config/model.h"
#include "core/clock.h"
#include "core/curves.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {

void start_qaro(int16_t telemetry, bool mixer) {
    headless::reset();
    radio_bus::recording = false;
    Model.protocol = PROTOCOL_QARO;
    Model.num_channels = 8;
    Model.protocol_opts[0] = telemetry;
    if (mixer) {
        for (uint8_t ch = 0; ch < 8; ch++) {
            Mixer m{};
            m.src = static_cast<uint8_t>(ch % 4 + 1);
            m.dest = ch;
            m.scalar = 100;
            m.curve.type = CURVE_EXPO;
            m.curve.points[0] = m.curve.points[1] = 30;
            MIXER_SetTemplate(ch, MIXERTEMPLATE_SIMPLE);
            MIXER_SetMixers(&m, 1);
        }
        CLOCK_SetMsecCallback(0, 5);
    }
    PROTOCOL_Init(1);
    headless::set_time(CLOCK_getms() + 0x40000000);
}

void run(benchmark::State &state, int16_t telemetry, bool mixer) {
    start_qaro(telemetry, mixer);
    bench_millisecond_steps(state);
}

void BM_QaroStep(benchmark::State &state) { run(state, 2, false); }
void BM_QaroStepWithTelemetry(benchmark::State &state) { run(state, 0, false); }
void BM_TickWithMixerAndQaro(benchmark::State &state) { run(state, 0, true); }

}  // namespace

// A fixed count keeps every iteration behind the protocol's deadline (at most 1500 ms a step).
constexpr int STEPS = 200000;
BENCHMARK(BM_QaroStep)->Iterations(STEPS);
BENCHMARK(BM_QaroStepWithTelemetry)->Iterations(STEPS);
BENCHMARK(BM_TickWithMixerAndQaro)->Iterations(STEPS);
