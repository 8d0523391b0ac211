// Instructions per callback step of the CC2500 protocols FrSky X, FrSky D, Frsky-V8, Hitec,
// S-FHSS and Skyartec, by kind of step: bind packets, data packets, telemetry receive and the
// others (mode switches, calibration, set-up). The radio bus answers as the desktop's does (no
// recording), so the desktop's simulated downlink goes through the receive steps. The clock is
// moved far past the deadlines, so that every tick runs exactly one protocol step; each tick is
// counted on its own, less the cost of reading the counter (tools/protocols-ii-callgrind.sh
// counts them where the kernel does not let the benchmark).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/instruction_counter.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {

enum Kind { BIND, DATA, TELEM_RX, OTHER, NUM_KINDS };

struct Plan {
    Protocols protocol;
    bool bind;
    int restart_after;  // steps before the next start; 0: never
    Kind (*kind)(int step);
};

void start(const Plan &plan) {
    headless::reset();
    radio_bus::recording = false;
    Transmitter.module_enable[CC2500].port = 1;
    Model.protocol = plan.protocol;
    Model.num_channels = 8;
    Model.fixed_id = 0x1234;
    PROTOCOL_GetOptions();
    PROTOCOL_Init(1);
    if (plan.bind) PROTOCOL_Bind();
    headless::set_time(CLOCK_getms() + 0x40000000);
}

// The ticks of the kind measured, and the others, apart for callgrind's --toggle-collect.
// (The barrier keeps the call a call, not a jump that callgrind would not toggle on; the count
// keeps the two functions apart.)
volatile long other_ticks;
__attribute__((noinline)) void measured_tick() {
    headless::advance_ms(1);
    benchmark::ClobberMemory();
}
__attribute__((noinline)) void other_tick() {
    headless::advance_ms(1);
    other_ticks = other_ticks + 1;
}

void run(benchmark::State &state, const Plan &plan, Kind want) {
    start(plan);
    InstructionCounter counter;
    long overhead = -1;
    for (int i = 0; i < 100; i++) {
        long a = counter.read_count();
        long b = counter.read_count();
        if (a >= 0 && b >= 0 && (overhead < 0 || b - a < overhead)) overhead = b - a;
    }
    double sum = 0;
    long steps = 0, most = 0;
    int step = 0;
    for (auto _ : state) {
        if (plan.restart_after && step == plan.restart_after) {
            state.PauseTiming();
            start(plan);
            step = 0;
            state.ResumeTiming();
        }
        if (plan.kind(step++) != want) {
            other_tick();
            continue;
        }
        long before = counter.read_count();
        measured_tick();
        long after = counter.read_count();
        steps++;
        if (before >= 0 && after >= 0) {
            long n = after - before - overhead;
            sum += static_cast<double>(n);
            most = std::max(most, n);
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
    if (sum > 0) {
        state.counters["instructions"] = sum / static_cast<double>(steps);
        state.counters["max"] = static_cast<double>(most);
    }
}

// FrSky X: 50 bind packets; then send, receive mode, receive on, read the downlink.
const Plan frskyx_bind = {PROTOCOL_FRSKYX, true, 50, [](int) { return BIND; }};
const Plan frskyx_data = {PROTOCOL_FRSKYX, false, 0, [](int s) {
                              return s % 4 == 0 ? DATA : s % 4 == 3 ? TELEM_RX : OTHER;
                          }};
// FrSky D: 10 bind packets. A start enters the cycle with the set-up and packet 2; then packet
// 3, receive mode, receive on, the receive window with packet 1, packet 2.
const Plan frsky2way_bind = {PROTOCOL_FRSKY2WAY, true, 10, [](int) { return BIND; }};
const Plan frsky2way_data = {PROTOCOL_FRSKY2WAY, false, 0, [](int s) {
                                 if (s == 0) return OTHER;
                                 int j = (s - 1) % 5;
                                 return j == 0 || j == 4 ? DATA : j == 3 ? TELEM_RX : OTHER;
                             }};
// Frsky-V8: 200 bind packets; data packets only.
const Plan frsky1way_bind = {PROTOCOL_FRSKY1WAY, true, 200, [](int) { return BIND; }};
const Plan frsky1way_data = {PROTOCOL_FRSKY1WAY, false, 0, [](int) { return DATA; }};
// Hitec: set-up, calibration of 14 (bind) or 21 channels, then frames of seven steps: the
// packet built, four sends, receive on, receive.
Kind hitec_frame(int s, int calibrated, Kind packets) {
    if (s <= calibrated) return OTHER;
    int j = (s - calibrated - 1) % 7;
    return j <= 4 ? packets : j == 5 ? OTHER : TELEM_RX;
}
const Plan hitec_bind = {PROTOCOL_HITEC, true, 15 + 7 * 20,
                         [](int s) { return hitec_frame(s, 14, BIND); }};
const Plan hitec_data = {PROTOCOL_HITEC, false, 0, [](int s) { return hitec_frame(s, 21, DATA); }};
// S-FHSS: calibration of 30 channels; then two sends and a tuning step per pair.
const Plan sfhss_data = {PROTOCOL_SFHSS, false, 0, [](int s) {
                             return s <= 30 ? OTHER : (s - 31) % 3 == 2 ? OTHER : DATA;
                         }};
// Skyartec: twelve steps a cycle, a packet and an idle step in turn; the first packet of a
// cycle is a bind packet for the first 10000 cycles.
const Plan skyartec_data = {PROTOCOL_SKYARTEC, false, 0, [](int s) {
                                int j = s % 12;
                                return j % 2 ? OTHER : j == 0 && s < 120000 ? BIND : DATA;
                            }};

void BM_FrskyXBind(benchmark::State &s) { run(s, frskyx_bind, BIND); }
void BM_FrskyXData(benchmark::State &s) { run(s, frskyx_data, DATA); }
void BM_FrskyXTelemRx(benchmark::State &s) { run(s, frskyx_data, TELEM_RX); }
void BM_FrskyXOther(benchmark::State &s) { run(s, frskyx_data, OTHER); }
void BM_Frsky2WayBind(benchmark::State &s) { run(s, frsky2way_bind, BIND); }
void BM_Frsky2WayData(benchmark::State &s) { run(s, frsky2way_data, DATA); }
void BM_Frsky2WayTelemRx(benchmark::State &s) { run(s, frsky2way_data, TELEM_RX); }
void BM_Frsky2WayOther(benchmark::State &s) { run(s, frsky2way_data, OTHER); }
void BM_Frsky1WayBind(benchmark::State &s) { run(s, frsky1way_bind, BIND); }
void BM_Frsky1WayData(benchmark::State &s) { run(s, frsky1way_data, DATA); }
void BM_HitecBind(benchmark::State &s) { run(s, hitec_bind, BIND); }
void BM_HitecData(benchmark::State &s) { run(s, hitec_data, DATA); }
void BM_HitecTelemRx(benchmark::State &s) { run(s, hitec_data, TELEM_RX); }
void BM_HitecOther(benchmark::State &s) { run(s, hitec_bind, OTHER); }
void BM_SfhssData(benchmark::State &s) { run(s, sfhss_data, DATA); }
void BM_SfhssOther(benchmark::State &s) { run(s, sfhss_data, OTHER); }
void BM_SkyartecBind(benchmark::State &s) { run(s, skyartec_data, BIND); }
void BM_SkyartecData(benchmark::State &s) { run(s, skyartec_data, DATA); }
void BM_SkyartecOther(benchmark::State &s) { run(s, skyartec_data, OTHER); }

}  // namespace

// A fixed count keeps every iteration behind the protocol's deadline.
constexpr int STEPS = 20000;
BENCHMARK(BM_FrskyXBind)->Iterations(STEPS);
BENCHMARK(BM_FrskyXData)->Iterations(STEPS);
BENCHMARK(BM_FrskyXTelemRx)->Iterations(STEPS);
BENCHMARK(BM_FrskyXOther)->Iterations(STEPS);
BENCHMARK(BM_Frsky2WayBind)->Iterations(STEPS);
BENCHMARK(BM_Frsky2WayData)->Iterations(STEPS);
BENCHMARK(BM_Frsky2WayTelemRx)->Iterations(STEPS);
BENCHMARK(BM_Frsky2WayOther)->Iterations(STEPS);
BENCHMARK(BM_Frsky1WayBind)->Iterations(STEPS);
BENCHMARK(BM_Frsky1WayData)->Iterations(STEPS);
BENCHMARK(BM_HitecBind)->Iterations(STEPS);
BENCHMARK(BM_HitecData)->Iterations(STEPS);
BENCHMARK(BM_HitecTelemRx)->Iterations(STEPS);
BENCHMARK(BM_HitecOther)->Iterations(STEPS);
BENCHMARK(BM_SfhssData)->Iterations(STEPS);
BENCHMARK(BM_SfhssOther)->Iterations(STEPS);
BENCHMARK(BM_SkyartecBind)->Iterations(STEPS);
BENCHMARK(BM_SkyartecData)->Iterations(STEPS);
BENCHMARK(BM_SkyartecOther)->Iterations(STEPS);
