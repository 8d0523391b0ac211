// Runs the real emulator under a private X server on a copy of the shipped data folder, reports
// how soon it showed itself, then leaves it on the main screen with the timers running and
// reports how much CPU it used, the time from a key to the screen in a menu, and the CPU use
// with the channel monitor open.
//   emulator_idle EMULATOR [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/main/display_art.h"
#include "tests/main/x_session.h"

namespace {
using namespace xsession;
using Clock = std::chrono::steady_clock;

// utime + stime of a process, in clock ticks; -1 if it is gone.
long long cpu_ticks(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');  // the command name may hold blanks
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// Prints the CPU use of a process over the next `seconds`, in percent of one core, while it
// shows `what`; false if the process ended meanwhile.
bool report_cpu(pid_t pid, int seconds, const char *what) {
    long long before = cpu_ticks(pid);
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = cpu_ticks(pid);
    double wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    if (before < 0 || after < 0) {
        std::printf("the emulator ended while idle\n");
        return false;
    }
    double percent = 100.0 * static_cast<double>(after - before) / sysconf(_SC_CLK_TCK) / wall_s;
    std::printf("CPU use %s, timers running: %.2f %% of one core over %.1f s (target <= 3 %%)\n",
                what, percent, wall_s);
    return true;
}

enum class Shown { NOTHING, UNDRAWN, BLANK, FRAME };

// What the display area shows: nothing of the frame buffer yet, its still untouched (all black)
// contents, or a picture that the firmware drew (every pixel a 2x2 block, black or grey).
Shown display_area(const Picture &p) {
    if (p.w < IMAGE_X + IMAGE_W || p.h < IMAGE_Y + IMAGE_H) return Shown::NOTHING;
    bool all_black = true;
    for (int y = 0; y < IMAGE_H; y++) {
        for (int x = 0; x < IMAGE_W; x++) {
            uint32_t c = p.at(IMAGE_X + x, IMAGE_Y + y);
            if (c != 0x000000 && c != 0xAAAAAA) return Shown::UNDRAWN;
            if (c != p.at(IMAGE_X + (x & ~1), IMAGE_Y + (y & ~1))) return Shown::UNDRAWN;
            all_black = all_black && c == 0;
        }
    }
    return all_black ? Shown::BLANK : Shown::FRAME;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int measure(const std::string &bin, int seconds, const fs::path &home) {
    copy_data_folder(home);
    std::string display;
    pid_t xserver = start_xvfb(&display);
    if (!xserver) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    Display *dpy = XOpenDisplay(display.c_str());
    if (!dpy) {
        stop(xserver);
        std::printf("cannot open %s\n", display.c_str());
        return 1;
    }

    auto start = Clock::now();
    pid_t emulator = spawn_emulator(bin, home, display, home / "emulator.log");
    Window window = 0;
    double window_ms = -1, first_ms = -1, frame_ms = -1;
    // Start-up: until the firmware presents a frame, at most 5 s.
    while (ms_since(start) < 5000 && frame_ms < 0) {
        wait_exit(emulator, 0ms);
        if (emulator == 0) break;
        if (!window) {
            std::vector<Window> ids = windows_of(emulator, display);
            if (ids.empty()) continue;
            window = ids[0];
            window_ms = ms_since(start);
        }
        Shown shown = display_area(screenshot(dpy, window));
        if (shown != Shown::NOTHING && shown != Shown::UNDRAWN && first_ms < 0) {
            first_ms = ms_since(start);
        }
        if (shown == Shown::FRAME) frame_ms = ms_since(start);
        std::this_thread::sleep_for(2ms);
    }

    int status = 0;
    if (!window || emulator == 0) {
        std::printf("the emulator did not come up:\n%s\n",
                    read_file(home / "emulator.log").c_str());
        status = 1;
    } else {
        std::printf("window shown after %.0f ms\n", window_ms);
        if (first_ms >= 0) std::printf("display first drawn after %.0f ms\n", first_ms);
        if (frame_ms >= 0) {
            std::printf("first frame of the firmware presented after %.0f ms\n", frame_ms);
        } else {
            std::printf("no frame of the firmware presented within 5 s (start screen not drawn)\n");
        }
        // Past the splash to the main screen, and the timers started.
        send_keys({"Escape"}, window, display);
        std::this_thread::sleep_for(300ms);
        send_keys({"Right"}, window, display);
        std::this_thread::sleep_for(500ms);
        if (!report_cpu(emulator, seconds, "on the main screen")) status = 1;
        // Key to screen: Down in the main menu, from the moment the key event has been sent
        // until the display area shows the moved bar.
        send_keys({"Return"}, window, display);
        std::this_thread::sleep_for(300ms);
        double worst = 0, total = 0;
        int moves = 0;
        for (int i = 0; i < 8; i++) {
            std::vector<uint32_t> shown =
                screenshot(dpy, window).area({IMAGE_X, IMAGE_Y, IMAGE_W, IMAGE_H});
            send_keys({"Down"}, window, display);
            auto sent = Clock::now();
            while (ms_since(sent) < 1000 &&
                   screenshot(dpy, window).area({IMAGE_X, IMAGE_Y, IMAGE_W, IMAGE_H}) == shown) {
                std::this_thread::sleep_for(1ms);
            }
            double ms = ms_since(sent);
            worst = ms > worst ? ms : worst;
            total += ms;
            moves++;
            std::this_thread::sleep_for(150ms);
        }
        std::printf(
            "Down in a menu to the screen: %.0f ms on average, %.0f ms at most (%d keys; "
            "goal: the next refresh, <= 100 ms plus the frame)\n",
            total / moves, worst, moves);
        // The channel monitor, from the main screen: the main menu (back on its first row
        // after eight Downs in four rows), the transmitter menu, its second row.
        send_keys({"Escape"}, window, display);
        std::this_thread::sleep_for(300ms);
        send_keys({"Return", "Down", "Return", "Down", "Return"}, window, display);
        std::this_thread::sleep_for(500ms);
        // Its header, as the page test draws it.
        const size_t header = (e2e::DISPLAY_W + 1) * 11;
        if (e2e::display_art(screenshot(dpy, window)).substr(0, header) !=
            e2e::golden("chanmon_outputs").substr(0, header)) {
            std::printf("the channel monitor did not open\n");
            status = 1;
        }
        if (!report_cpu(emulator, seconds, "with the channel monitor open")) status = 1;
        send_keys({"backslash"}, window, display);  // power off
        int code = wait_exit(emulator, 5s);
        std::printf("power-off: %s\n", code == 0 ? "exit 0" : "did not end cleanly");
        if (code != 0) status = 1;
    }
    stop(emulator);
    XCloseDisplay(dpy);
    stop(xserver);
    return status;
}
}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EMULATOR [SECONDS]\n", argv[0]);
        return 2;
    }
    std::string bin = fs::absolute(argv[1]).string();
    int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    std::string pattern = (fs::temp_directory_path() / "qaro10-idle-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    int status = measure(bin, seconds > 0 ? seconds : 10, pattern);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return status;
}
