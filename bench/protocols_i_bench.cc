// One callback step of DSM2/DSMX, WK2x01, J6Pro, WFLY, Corona and E010, in their bind and data
// phases. The radio bus answers as the desktop's does (no recording). The clock is moved far past
// the deadlines, so that every tick runs exactly one step; instructions and time are taken
// around that tick alone, so that restarting a bind that has run out stays out of the figures.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/instruction_counter.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {

// Each benchmark at the end of this code fills in one of these and hands it to run, which sets up
// the globals (Model, Transmitter, Channels and the headless clock) through start and then
// measures one simulated millisecond per iteration. Before a step, bind_over decides whether the
// bind phase needs begin_bind again, which keeps a bind benchmark from drifting into data packets.
// Results leave as a manual iteration time and, where the kernel allows counting, an instruction
// average.
struct Setup {
    Protocols protocol;
    uint8_t channels;
    uint32_t fixed_id;
    int16_t opts[4];
    bool bind;          // run the bind phase
    // Ignored when bind is false. With 3, the bind is started again before steps 3, 6, 9 and so
    // on.
    int restart_every;  // restart the bind after this many steps (0: when it has ended)
};

ProtoCmdFn cmds_of(const Setup &s) { return PROTOCOL_Info(s.protocol).cmds; }

// Jumps 1073741824 ms ahead of the present time, so deadlines set before the call are long
// overdue.
void far_behind_deadlines() { headless::set_time(CLOCK_getms() + 0x40000000); }

// Binds whether the protocol binds by itself at a start or on request.
void begin_bind(const Setup &s) {
    // A protocol that binds at every start has no need of a separate bind request, so its start
    // command brings the bind phase back.
    if (cmds_of(s)(PCMD_AUTOBIND)) {
        cmds_of(s)(PCMD_START);
    } else {
        cmds_of(s)(PCMD_BIND);
    }
    // The command may have set a deadline from the present clock, so the clock has to move ahead
    // again.
    far_behind_deadlines();
}

// The model, port and channel values go in after the reset and before PROTOCOL_Init, so that the
// protocol starts with them.
void start(const Setup &s) {
    headless::reset();
    radio_bus::recording = false;
    Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
    Model.protocol = s.protocol;
    Model.num_channels = s.channels;
    Model.fixed_id = s.fixed_id;
    for (int i = 0; i < 4; i++) Model.protocol_opts[i] = s.opts[i];
    // Spreads the channels unevenly over -10000 to 10000: channel 0 gets -10000, channel 1 gets
    // -7269, channel 7 gets 9117, and channel 8 wraps round to -8153.
    for (int ch = 0; ch < 16; ch++) Channels[ch] = (ch * 2731) % 20001 - 10000;
    PROTOCOL_Init(1);
    if (s.bind) begin_bind(s);
    far_behind_deadlines();
}

// A fixed restart count takes precedence over asking the protocol. Zero steps would count as a
// multiple too, so the caller tests for that first.
bool bind_over(const Setup &s, int steps) {
    if (!s.bind) return false;
    if (s.restart_every) return steps % s.restart_every == 0;
    return PROTOCOL_Binding() == 0;
}

void run(benchmark::State &state, Setup s) {
    using clock = std::chrono::steady_clock;
    start(s);
    InstructionCounter counter;
    // A negative reading means that instructions cannot be counted; the calibration and the
    // counter are then skipped, but times are still reported.
    const bool counting = counter.read_count() >= 0;
    long overhead = 0;  // of reading the counter itself
    for (int i = 0; counting && i < 100; i++) {
        long a = counter.read_count(), b = counter.read_count();
        // Keeps the smallest of 100 differences, the one least disturbed: 40, 38 and 41 would give
        // 38.
        if (i == 0 || b - a < overhead) overhead = b - a;
    }
    long instructions = 0;
    int steps = 0;
    for (auto _ : state) {
        // Runs before either measurement begins. Step 0 is left out because start has just begun
        // the bind.
        if (steps && bind_over(s, steps)) begin_bind(s);
        auto t0 = clock::now();
        // The counter is read inside the timed span, so the time includes the cost of reading it,
        // while the instruction count leaves out the clock calls.
        long before = counter.read_count();
        headless::advance_ms(1);
        long after = counter.read_count();
        auto t1 = clock::now();
        instructions += after - before - overhead;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        steps++;
    }
    // kAvgIterations divides the sum by the iterations: 100000000 instructions over 50000 steps
    // show as 2000.
    if (counting)
        state.counters["instructions"] = benchmark::Counter(static_cast<double>(instructions),
                                                            benchmark::Counter::kAvgIterations);
}

constexpr int16_t TELEM_ON = 1, HIGHSPEED = 1;

// clang-format off
void BM_Dsm2Bind(benchmark::State &st)          { run(st, {PROTOCOL_DSM2, 7, 0, {}, true, 3}); }
void BM_Dsm2Data(benchmark::State &st)          { run(st, {PROTOCOL_DSM2, 7, 0, {}, false, 0}); }
void BM_DsmxData12(benchmark::State &st)        { run(st, {PROTOCOL_DSMX, 12, 0, {}, false, 0}); }
// Fills options 0, 2 and 3; the empty braces in other rows leave all four at zero.
void BM_DsmxDataTelemetry(benchmark::State &st) { run(st, {PROTOCOL_DSMX, 10, 0, {TELEM_ON, 0, HIGHSPEED, 1}, false, 0}); }
void BM_Wk2801Bind(benchmark::State &st)        { run(st, {PROTOCOL_WK2801, 8, 0, {}, true, 6}); }
void BM_Wk2801Data(benchmark::State &st)        { run(st, {PROTOCOL_WK2801, 8, 0x12345, {}, false, 0}); }
void BM_Wk2601Data(benchmark::State &st)        { run(st, {PROTOCOL_WK2601, 7, 0, {2, 0, 0, 0}, false, 0}); }
void BM_Wk2401Data(benchmark::State &st)        { run(st, {PROTOCOL_WK2401, 4, 0, {}, false, 0}); }
// With a restart count of 0, the bind begins again once PROTOCOL_Binding returns 0.
void BM_J6ProBind(benchmark::State &st)         { run(st, {PROTOCOL_J6PRO, 8, 0, {}, true, 0}); }
void BM_J6ProData(benchmark::State &st)         { run(st, {PROTOCOL_J6PRO, 8, 0, {}, false, 0}); }
void BM_WflyBind(benchmark::State &st)          { run(st, {PROTOCOL_WFLY, 9, 0, {}, true, 0}); }
void BM_WflyData(benchmark::State &st)          { run(st, {PROTOCOL_WFLY, 9, 0, {}, false, 0}); }
void BM_CoronaBind(benchmark::State &st)        { run(st, {PROTOCOL_CORONA, 8, 0, {}, true, 0}); }
void BM_CoronaData(benchmark::State &st)        { run(st, {PROTOCOL_CORONA, 8, 0, {}, false, 0}); }
void BM_CoronaDataFdv3(benchmark::State &st)    { run(st, {PROTOCOL_CORONA, 8, 0, {2, 0, 0, 0}, false, 0}); }
void BM_E010Bind(benchmark::State &st)          { run(st, {PROTOCOL_E010, 8, 0, {}, true, 0}); }
void BM_E010Data(benchmark::State &st)          { run(st, {PROTOCOL_E010, 8, 10, {1, 0, 0, 0}, false, 0}); }
// clang-format on

}  // namespace

// The clock's lead of 1073741824 ms shared over 50000 steps leaves about 21474 ms for each, so a
// callback may move its deadline that far on average without catching up. A larger count shrinks
// this margin.
constexpr int STEPS = 50000;
// UseManualTime is needed for the value given to SetIterationTime to be the one reported.
BENCHMARK(BM_Dsm2Bind)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_Dsm2Data)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_DsmxData12)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_DsmxDataTelemetry)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_Wk2801Bind)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_Wk2801Data)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_Wk2601Data)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_Wk2401Data)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_J6ProBind)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_J6ProData)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_WflyBind)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_WflyData)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_CoronaBind)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_CoronaData)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_CoronaDataFdv3)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_E010Bind)->Iterations(STEPS)->UseManualTime();
BENCHMARK(BM_E010Data)->Iterations(STEPS)->UseManualTime();
