// The desktop's clock and tick: a kernel timer signals the main thread every millisecond and the
// signal handler runs the firmware's tick. The handler therefore always runs on the main thread,
// which stays still while it runs, exactly as main-loop code is interrupted by a timer interrupt on
// the transmitter. Everything the handler reaches must be async-signal-safe: the firmware's tick
// code takes no locks, allocates nothing and does no stdio.
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/clock.h"

namespace {
timer_t tick_timer;
bool tick_timer_created;

void tick_handler(int) {
    int saved_errno = errno;
    CLOCK_Tick();
    errno = saved_errno;
}

// Sleeps for `ns` nanoseconds; every tick interrupts the sleep, which then goes on.
void sleep_ns(long long ns) {
    timespec left{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
// The clock and the tick both run on the monotonic clock: setting the computer's clock, a time
// synchronisation step or a suspend must neither stall nor race the mixer and the deadlines.
constexpr clockid_t time_base = CLOCK_MONOTONIC;
}  // namespace

uint32_t CLOCK_getms() {
    timespec now;
    clock_gettime(time_base, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<uint32_t>(ms);
}

void CLOCK_Init() {
    CLOCK_ResetState();

    struct sigaction action {};
    action.sa_handler = tick_handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGRTMIN;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (tick_timer_created) timer_delete(tick_timer);
    tick_timer_created = false;
    // Ticks follow the clock's millisecond boundaries, so that a deadline of CLOCK_getms is
    // served just after it is reached rather than up to a millisecond later.
    timespec now;
    clock_gettime(time_base, &now);
    int64_t first =
        (static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 100 + 1) * 1000000;
    itimerspec period{};
    period.it_value.tv_sec = static_cast<time_t>(first / 1000000000);
    period.it_value.tv_nsec = static_cast<long>(first % 1000000000);
    period.it_interval.tv_nsec = 1000000;

    if (sigaction(SIGRTMIN, &action, nullptr) != 0 ||
        timer_create(time_base, &event, &tick_timer) != 0 ||
        timer_settime(tick_timer, TIMER_ABSTIME, &period, nullptr) != 0) {
        std::printf("Couldn't start timer\n");
        std::fflush(stdout);
        std::exit(1);
    }
    tick_timer_created = true;
}

void _usleep(uint32_t usec) { sleep_ns(static_cast<long long>(usec) * 1000); }
