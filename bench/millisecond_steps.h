#pragma once
// The measured loop of the protocol benchmarks: one millisecond of the virtual clock an
// iteration, so that the protocol's callbacks run as they fall due, with the instructions per
// iteration where the kernel lets the benchmark count them.
#include <benchmark/benchmark.h>

#include "bench/instruction_counter.h"
#include "tests/support/headless.h"

inline void bench_millisecond_steps(benchmark::State &state) {
    InstructionCounter counter;
    long before = counter.read_count();
    for (auto _ : state) headless::advance_ms(1);
    long after = counter.read_count();
    if (before >= 0 && after >= 0)
        state.counters["instructions"] = benchmark::Counter(static_cast<double>(after - before),
                                                            benchmark::Counter::kAvgIterations);
}
