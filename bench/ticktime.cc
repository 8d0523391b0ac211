// Runs the real desktop tick for some seconds on an otherwise idle process, with the main thread
// in the main loop's idle wait, and reports the rate of the 5 ms callback, its lateness against
// its deadline and the process's CPU use.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/clock.h"

namespace {
int64_t realtime_ns() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double cpu_seconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<int64_t> lateness_ns;  // sized before the tick starts: nothing allocates in the tick
volatile size_t runs;
volatile int64_t next_deadline_ms;
}  // namespace

void medium_priority_cb() {
    int64_t now = realtime_ns();
    size_t n = runs;
    if (n < lateness_ns.size()) lateness_ns[n] = now - next_deadline_ms * 1000000;
    runs = n + 1;
    next_deadline_ms = next_deadline_ms + 5;
}

int main(int argc, char **argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    lateness_ns.assign(static_cast<size_t>(seconds) * 400, 0);

    CLOCK_Init();
    int64_t start_ms = realtime_ns() / 1000000;
    next_deadline_ms = start_ms + 200;
    CLOCK_SetMsecCallback(0, static_cast<uint32_t>(next_deadline_ms - start_ms));
    while (runs == 0) PWR_Sleep();  // until the first run

    size_t first_run = runs;
    double cpu_start = cpu_seconds();
    int64_t wall_start = realtime_ns();
    int64_t wall_end = wall_start + static_cast<int64_t>(seconds) * 1000000000;
    while (realtime_ns() < wall_end) {
        if (priority_ready) priority_ready = 0;  // what the main loop does on waking
        PWR_Sleep();
    }
    size_t last_run = runs;
    double wall = (realtime_ns() - wall_start) / 1e9;
    double rate = (last_run - first_run) / wall;
    double cpu = cpu_seconds() - cpu_start;
    CLOCK_ClearMsecCallback(0);

    last_run = std::min(last_run, lateness_ns.size());
    std::vector<int64_t> late(lateness_ns.begin() + static_cast<long>(first_run),
                              lateness_ns.begin() + static_cast<long>(last_run));
    std::sort(late.begin(), late.end());
    auto percentile = [&](double p) {
        return late.empty() ? 0.0 : late[static_cast<size_t>(p * (late.size() - 1))] / 1e6;
    };
    std::printf("5 ms callback: %.2f runs/s over %.1f s (target 200 +- 1)\n", rate, wall);
    std::printf(
        "lateness against deadline: p50 %.3f ms, p99 %.3f ms, max %.3f ms (target p99 <= 1 ms)\n",
        percentile(0.5), percentile(0.99), late.empty() ? 0.0 : late.back() / 1e6);
    std::printf("process CPU use: %.2f %% of one core (target <= 2 %%)\n", 100.0 * cpu / wall);
    return 0;
}
