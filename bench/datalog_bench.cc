// The data logger's start-up on a full 8 MiB log: the walk over every header and record that
// finds where logging goes on. Two logs: the worst case of records of one byte each (a log of
// records without values), and a log of one header and 11-byte records (five sources). Reports
// the read system calls per start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/read_calls.h"
#include "config/model.h"
#include "core/datalog.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

constexpr size_t LOG_SIZE = 8 << 20;

void run_startup(benchmark::State &state, const std::string &log) {
    headless::reset();
    DataFolder folder(DataFolder::EMPTY);
    folder.write("datalog.bin", log);
    long long starts = 0;
    long before = read_calls();
    for (auto _ : state) {
        DATALOG_Init();
        benchmark::DoNotOptimize(DATALOG_Remaining());
        starts++;
    }
    state.counters["reads"] = benchmark::Counter(static_cast<double>(read_calls() - before) /
                                                 static_cast<double>(starts));
    DATALOG_ResetState();
}

void BM_DatalogStartupOneByteRecords(benchmark::State &state) {
    run_startup(state, std::string(LOG_SIZE, '\xFF'));
}
BENCHMARK(BM_DatalogStartupOneByteRecords)->Unit(benchmark::kMillisecond);

void BM_DatalogStartupElevenByteRecords(benchmark::State &state) {
    std::string log(DATALOG_HEADER_SIZE, '\0');
    log[0] = 3;                                             // header mark
    log[1] = 10;                                            // version
    log[3] = static_cast<char>(0x1F);                       // timers 1..4 and telemetry value 1
    std::string record = "\xFF" + std::string(10, '\x01');  // 1 + 4 x 2 + 2 bytes
    while (log.size() + record.size() <= LOG_SIZE) log += record;
    log.resize(LOG_SIZE, '\0');
    run_startup(state, log);
}
BENCHMARK(BM_DatalogStartupElevenByteRecords)->Unit(benchmark::kMillisecond);

}  // namespace
