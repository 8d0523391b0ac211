// The real desktop tick: a periodic kernel timer preempting the main thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include "core/clock.h"
#include "tests/main/program.h"

namespace {
using namespace std::chrono;

volatile uint64_t main_steps;  // advanced by the main thread only
volatile uint32_t mixer_runs;
volatile uint32_t moved_while_held;  // main_steps changed while a tick was running
volatile uint32_t protocol_runs;

// Runs in the tick: watches the main thread's counter for a while, which must not move.
void watch_main_thread() {
    uint64_t before = main_steps;
    for (int spin = 0; spin < 2000; spin++) asm volatile("" ::: "memory");
    if (main_steps != before) moved_while_held = moved_while_held + 1;
    mixer_runs = mixer_runs + 1;
}

uint16_t protocol_step() {
    protocol_runs = protocol_runs + 1;
    return 1;
}
}  // namespace

// The tick's rate and punctuality are measured by the tick benchmark; this checks that a busy
// main thread is held still whenever the tick runs and does not starve it.
TEST(DesktopTick, RunsWithTheMainThreadHeldStill) {
    mixer_runs = 0;
    moved_while_held = 0;
    protocol_runs = 0;
    test_mixer_hook = watch_main_thread;
    CLOCK_Init();
    CLOCK_StartTimer(0, protocol_step);
    CLOCK_SetMsecCallback(1, 100);
    CLOCK_SetMsecCallback(0, 5);

    // A busy main thread that never sleeps or makes a system call until the tick has run the
    // mixer 200 times; the time-out only ends a test whose tick never comes.
    auto give_up = steady_clock::now() + 60s;
    while (mixer_runs < 200 && steady_clock::now() < give_up) main_steps = main_steps + 1;
    test_mixer_hook = nullptr;

    EXPECT_GE(mixer_runs, 200u);
    EXPECT_EQ(moved_while_held, 0u);
    EXPECT_GT(main_steps, 0u);
    // Due every millisecond, the protocol runs on every tick that runs the mixer; on a loaded
    // machine ticks that come late run both.
    EXPECT_GE(protocol_runs, mixer_runs);
    EXPECT_EQ(priority_ready & 3, 3);
}

TEST(DesktopTick, SleepingMainThreadIsWokenByTicks) {
    CLOCK_Init();
    CLOCK_SetMsecCallback(0, 5);
    priority_ready = 0;
    int wakeups = 0;
    while (!(priority_ready & 1) && wakeups < 1000) {
        PWR_Sleep();
        wakeups++;
    }
    EXPECT_EQ(priority_ready & 1, 1) << "the 5 ms callback flag was set while the main loop slept";
}

// If the timer cannot be created the program says so and ends with status 1.
TEST(DesktopTick, FailureToCreateTheTimerExitsWithStatusOne) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        rlimit none{0, 0};
        setrlimit(RLIMIT_SIGPENDING, &none);  // no room for the timer's signal
        CLOCK_Init();
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "Couldn't start timer\n");
}
