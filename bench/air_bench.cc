// The air packet inspector: one second of air time for each protocol of the build, measured as
// a whole run of the real program (start-up, the virtual clock's million ticks, the printing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/protocol.h"

namespace {
void air_second(benchmark::State &state) {
    const ProtocolInfo &info = PROTOCOL_Info(static_cast<unsigned>(state.range(0)));
    const std::string command = std::string("'") + QARO_AIR_BIN + "' --protocol '" + info.name +
                                "' --duration 1000 > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("qaro10-air failed");
    }
    state.SetLabel(info.name);
}

// Protocols without a module print one line: they are left out.
void protocols(benchmark::internal::Benchmark *b) {
    for (unsigned p = 1; p < PROTOCOL_COUNT; p++) {
        if (PROTOCOL_Info(p).cmds) b->Arg(p);
    }
}
BENCHMARK(air_second)
    ->Apply(protocols)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
}  // namespace
