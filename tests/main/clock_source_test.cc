// The desktop clock and tick against steps of the computer's clock. The program's own
// clock_gettime stands in for the C library's, so that the wall clock (and only the wall clock)
// can be stepped here as an administrator, a time synchronisation or a resume would step it.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/clock.h"
#include "tests/main/program.h"

namespace {
std::atomic<int64_t> wall_step_ns;  // added to every reading of CLOCK_REALTIME
volatile uint32_t mixer_runs;

void count_mixer_run() { mixer_runs = mixer_runs + 1; }

// Waits (in real time) until the mixer has run `runs` times, for at most `limit`.
bool mixer_reaches(uint32_t runs, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (mixer_runs < runs && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return mixer_runs >= runs;
}
}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec *ts) noexcept {
    if (syscall(SYS_clock_gettime, id, ts) != 0) return -1;
    if (id == CLOCK_REALTIME) {
        int64_t ns = static_cast<int64_t>(ts->tv_sec) * 1'000'000'000 + ts->tv_nsec + wall_step_ns;
        ts->tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        ts->tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    return 0;
}

TEST(DesktopClock, WallClockStepsMoveNeitherTheClockNorTheTick) {
    wall_step_ns = 0;
    uint32_t before = CLOCK_getms();
    wall_step_ns = -2'000'000'000;
    uint32_t after_back = CLOCK_getms();
    EXPECT_TRUE(CLOCK_Reached(after_back, before))
        << "the wall clock set back 2 s took the millisecond clock back with it";
    wall_step_ns = 3600LL * 1'000'000'000;
    uint32_t after_forward = CLOCK_getms();
    EXPECT_LT(after_forward - before, 600'000u)
        << "the wall clock set forward an hour moved the millisecond clock by "
        << after_forward - before << " ms";

    // The tick started while the wall clock is an hour ahead, then the wall clock goes back by
    // the hour and 2 s: the mixer keeps running all the same.
    mixer_runs = 0;
    test_mixer_hook = count_mixer_run;
    CLOCK_Init();
    CLOCK_SetMsecCallback(0, 5);
    EXPECT_TRUE(mixer_reaches(10, std::chrono::seconds(10))) << "no tick after the start";
    wall_step_ns = -2'000'000'000;
    uint32_t runs = mixer_runs;
    EXPECT_TRUE(mixer_reaches(runs + 10, std::chrono::seconds(10)))
        << "the mixer stopped after the wall clock was set back";
    CLOCK_ClearMsecCallback(0);
    test_mixer_hook = nullptr;
    wall_step_ns = 0;
}
