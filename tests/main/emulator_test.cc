// The real emulator binary under a private X server, driven by real key events: what a user sees
// in its window and what it leaves in the data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/lcd.h"
#include "display/lcd_image.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
constexpr int WINDOW_W = 576, WINDOW_H = 306;
constexpr int IMAGE_X = 0, IMAGE_Y = 89;

struct Rect {
    int x, y, w, h;
};

// Read-out of input 1..20.
Rect input_field(int input) {
    int i = input - 1;
    return {256 + (i < 10 ? 90 : 230), 5 + 20 * (i % 10), 60, 15};
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[y * w + x]; }
    std::vector<uint32_t> area(Rect r) const {
        std::vector<uint32_t> out;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) out.push_back(at(x, y));
        return out;
    }
};

// Runs a program to its end with DISPLAY set; returns its exit status and what it printed.
int run(const std::vector<std::string> &args, const std::string &display, std::string *out) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fd[1], STDOUT_FILENO);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fd[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(pipe_fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below `root` with its content.
std::map<std::string, std::string> snapshot(const fs::path &root) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        files[fs::relative(entry.path(), root).string()] = content.str();
    }
    return files;
}

class EmulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *bin = std::getenv("QARO_BIN");
        ASSERT_TRUE(bin) << "QARO_BIN names the emulator binary";
        bin_ = bin;
        std::string pattern = (fs::temp_directory_path() / "qaro10-e2e-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        home_ = pattern;
        start_x_server();
    }

    void TearDown() override {
        if (dpy_) XCloseDisplay(dpy_);
        stop(emulator_);
        stop(xserver_);
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // A data folder inside the working folder: the shipped one if the repository has it.
    fs::path make_data_folder() {
        fs::path data = home_ / "filesystem/qaro10";
        fs::create_directories(data);
        fs::path shipped = fs::path(QARO_SOURCE_DIR) / "filesystem/qaro10";
        if (fs::exists(shipped)) fs::copy(shipped, data, fs::copy_options::recursive);
        return data;
    }

    void start_x_server() {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        xserver_ = fork();
        if (xserver_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, however the test ends
            close(ready[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes the display number it chose once it accepts clients.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        dpy_ = XOpenDisplay(display_.c_str());
        ASSERT_TRUE(dpy_);
    }

    // Starts the emulator in the working folder and waits for its window.
    void launch() {
        std::string log = (home_ / "emulator.log").string();
        emulator_ = fork();
        if (emulator_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(home_.c_str()) != 0) _exit(126);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            setenv("DISPLAY", display_.c_str(), 1);
            // Sanitizer builds: what the font and X libraries keep until exit is not ours.
            setenv("LSAN_OPTIONS", "suppressions=" QARO_SOURCE_DIR "/tests/main/lsan.supp", 1);
            execl(bin_.c_str(), bin_.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        window_ = find_window(0);
        ASSERT_NE(window_, 0u) << "no emulator window";
    }

    // A visible window of the emulator other than `except`.
    Window find_window(Window except) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string pid = std::to_string(emulator_);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(emulator_, nullptr, WNOHANG) == emulator_) {
                emulator_ = 0;
                ADD_FAILURE() << "the emulator ended: " << log();
                return 0;
            }
            std::string out;
            run({"timeout", "5", "xdotool", "search", "--sync", "--onlyvisible", "--pid", pid},
                display_, &out);
            std::istringstream ids(out);
            for (unsigned long id; ids >> id;) {
                if (id != except) return id;
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    std::string log() const {
        std::ifstream in(home_ / "emulator.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Picture screenshot(Window w) {
        Picture p;
        XSync(dpy_, False);
        XWindowAttributes attr;
        if (!XGetWindowAttributes(dpy_, w, &attr)) return p;
        XImage *img = XGetImage(dpy_, w, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
        if (!img) return p;
        p.w = attr.width;
        p.h = attr.height;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) p.rgb.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        return p;
    }

    // Real key events (XTEST) into the focused emulator window.
    void keys(const std::vector<std::string> &names, Window w = 0) {
        std::string id = std::to_string(w ? w : window_);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "windowfocus", "--sync", id}, display_, nullptr),
                  0);
        std::vector<std::string> args = {"timeout", "10", "xdotool", "key", "--delay", "20"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_EQ(run(args, display_, nullptr), 0);
    }

    // Waits until `ready` holds for a screenshot of the main window; returns that screenshot.
    template <typename Pred>
    Picture wait_for(Pred ready) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        Picture p;
        do {
            p = screenshot(window_);
            if (p.w == WINDOW_W && ready(p)) return p;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "the window did not show the expected picture in time";
        return p;
    }

    // Presses keys, then a marker key that moves input 6, and waits for the marker to show:
    // the events are handled in order, so every key before it has been handled too.
    Picture keys_then_sync(const std::vector<std::string> &names) {
        std::vector<uint32_t> before = screenshot(window_).area(input_field(6));
        std::vector<std::string> all = names;
        all.push_back(marker_up_ ? "y" : "h");
        marker_up_ = !marker_up_;
        keys(all);
        return wait_for([&](const Picture &p) { return p.area(input_field(6)) != before; });
    }

    // Exit status of the emulator, or -1 if it did not end within `limit`.
    int wait_exit(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(emulator_, &status, WNOHANG) == emulator_) {
                emulator_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // What a window manager sends when the user closes the window.
    void close_window() {
        Atom protocols = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, window_, False, NoEventMask, &event);
        XFlush(dpy_);
    }

    static void stop(pid_t &pid) {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }

    std::string bin_;
    fs::path home_;
    std::string display_;
    Display *dpy_ = nullptr;
    pid_t xserver_ = 0;
    pid_t emulator_ = 0;
    Window window_ = 0;
    bool marker_up_ = true;
};

// Without a data folder the emulator shows the USB symbol and waits for power-off: the display
// area must be the frame buffer with every pixel a 2x2 block, set black and clear grey.
TEST_F(EmulatorTest, DisplayAreaIsTheFrameBufferDoubled) {
    LCD_Clear(0);
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    int set_pixels = 0;
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; i++) set_pixels += lcd.framebuffer[i * 3] == 0;
    ASSERT_GT(set_pixels, 0) << "the picture has set and clear pixels";

    launch();
    auto shows_frame_buffer = [](const Picture &p) {
        for (int y = 0; y < LCD_HEIGHT * 2; y++) {
            for (int x = 0; x < LCD_WIDTH * 2; x++) {
                const uint8_t *fb = &lcd.framebuffer[((y / 2) * LCD_WIDTH + x / 2) * 3];
                uint32_t expected = (fb[0] << 16) | (fb[1] << 8) | fb[2];
                if (p.at(IMAGE_X + x, IMAGE_Y + y) != expected) return false;
            }
        }
        return true;
    };
    Picture p = wait_for(shows_frame_buffer);
    EXPECT_EQ(p.w, WINDOW_W);
    EXPECT_EQ(p.h, WINDOW_H);
    EXPECT_TRUE(shows_frame_buffer(p));

    keys({"backslash"});
    EXPECT_EQ(wait_exit(5s), 0);
    EXPECT_EQ(snapshot(home_).size(), 1u) << "USB mode writes nothing but our log";
}

TEST_F(EmulatorTest, StickKnobAndSwitchKeysMoveTheReadouts) {
    make_data_folder();
    launch();
    // At rest in stick mode 2: the throttle (input 2) at -100 %, the other sticks centred.
    Picture p = wait_for([](const Picture &s) {
        return s.area(input_field(1)) == s.area(input_field(3)) &&
               s.area(input_field(1)) != s.area(input_field(2));
    });
    const auto centre = p.area(input_field(1));
    const auto minus_full = p.area(input_field(2));
    const auto plus_full = p.area(input_field(7));  // RUD DR0 starts on
    EXPECT_EQ(p.area(input_field(4)), centre);
    EXPECT_EQ(p.area(input_field(5)), centre);
    EXPECT_EQ(p.area(input_field(8)), minus_full);

    // Seven steps down from the centre: the level stops at the bottom.
    p = keys_then_sync({"f", "f", "f", "f", "f", "f", "f"});
    EXPECT_EQ(p.area(input_field(1)), minus_full);
    // Eleven steps up reach the top and stay there.
    p = keys_then_sync({"r", "r", "r", "r", "r", "r", "r", "r", "r", "r", "r", "r"});
    EXPECT_EQ(p.area(input_field(1)), plus_full);
    // One step of the knob: 20 %, which no other read-out shows.
    p = keys_then_sync({"t"});
    EXPECT_NE(p.area(input_field(5)), centre);
    EXPECT_NE(p.area(input_field(5)), plus_full);

    // MIX: one press moves to position 1, three return to position 0.
    p = keys_then_sync({"b"});
    EXPECT_EQ(p.area(input_field(15)), minus_full);
    EXPECT_EQ(p.area(input_field(16)), plus_full);
    EXPECT_EQ(p.area(input_field(17)), minus_full);
    p = keys_then_sync({"b", "b"});
    EXPECT_EQ(p.area(input_field(15)), plus_full);
    EXPECT_EQ(p.area(input_field(16)), minus_full);

    // RUD DR flips its two positions.
    p = keys_then_sync({"x"});
    EXPECT_EQ(p.area(input_field(7)), minus_full);
    EXPECT_EQ(p.area(input_field(8)), plus_full);

    // Shift with a stick key presses a trim button instead of moving the stick.
    p = keys_then_sync({"shift+q"});
    EXPECT_EQ(p.area(input_field(2)), minus_full);
    p = keys_then_sync({"q"});
    EXPECT_NE(p.area(input_field(2)), minus_full);
}

struct StickMode {
    const char *name;
    const char *tx_ini;  // null: none, the default mode 2
    int throttle;        // input resting at -100 %
};
class RestPosition : public EmulatorTest, public ::testing::WithParamInterface<StickMode> {};

// The sticks rest centred except the throttle, which sits at the bottom on the side that the
// stick mode puts it.
TEST_P(RestPosition, FollowsTheStickMode) {
    fs::path data = make_data_folder();
    if (GetParam().tx_ini) std::ofstream(data / "tx.ini") << GetParam().tx_ini;
    launch();
    int throttle = GetParam().throttle;
    int other = throttle == 2 ? 3 : 2;
    Picture p = wait_for([&](const Picture &s) {
        return s.area(input_field(throttle)) == s.area(input_field(8)) &&  // RUD DR1: -100 %
               s.area(input_field(other)) != s.area(input_field(8));
    });
    for (int input : {1, 4, 5, 6}) {
        EXPECT_EQ(p.area(input_field(input)), p.area(input_field(other))) << "input " << input;
    }
    EXPECT_NE(p.area(input_field(other)), p.area(input_field(throttle)));
}
INSTANTIATE_TEST_SUITE_P(
    Modes, RestPosition,
    ::testing::Values(StickMode{"Default", nullptr, 2}, StickMode{"Mode1", "mode=1\n", 3},
                      StickMode{"Mode3", "mode=3\n", 3}, StickMode{"Mode4", "mode=4\n", 2}),
    [](const ::testing::TestParamInfo<StickMode> &mode) { return std::string(mode.param.name); });

// A click into a read-out does not take the keys away from the emulator.
TEST_F(EmulatorTest, MouseClickLeavesTheKeysWithTheWindow) {
    make_data_folder();
    launch();
    Picture p = wait_for([](const Picture &s) {
        return s.area(input_field(3)) != s.area(input_field(2));  // sticks at rest
    });
    const auto centre = p.area(input_field(3));
    Rect field = input_field(3);
    std::string id = std::to_string(window_);
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", id, std::to_string(field.x + 10),
                   std::to_string(field.y + 5), "click", "1"},
                  display_, nullptr),
              0);
    p = keys_then_sync({"w"});
    EXPECT_NE(p.area(input_field(4)), centre);
}

class PowerOffKey : public EmulatorTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PowerOffKey, EndsTheProgramWithStatusZero) {
    make_data_folder();
    launch();
    keys({GetParam()});
    EXPECT_EQ(wait_exit(5s), 0);
}
INSTANTIATE_TEST_SUITE_P(Keys, PowerOffKey, ::testing::Values("backslash", "apostrophe"));

// With "music_shutdown" set the power switch plays the shutdown tune and waits 700 ms for it.
TEST_F(EmulatorTest, PowerOffWithTheShutdownTuneWaitsForIt) {
    fs::path data = make_data_folder();
    std::ofstream(data / "tx.ini") << "music_shutdown=1\n";
    launch();
    keys_then_sync({});
    auto pressed = std::chrono::steady_clock::now();
    keys({"backslash"});
    EXPECT_EQ(wait_exit(5s), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 700ms);
}

// Closing the window asks whether to save; "Exit" (the dialog's default button) leaves every
// file as it was.
TEST_F(EmulatorTest, ClosingWithExitWritesNothing) {
    fs::path data = make_data_folder();
    auto before = snapshot(data);
    launch();
    keys_then_sync({"r", "b", "x"});
    close_window();
    Window question = find_window(window_);
    ASSERT_NE(question, 0u) << "no question appeared";
    EXPECT_EQ(wait_exit(300ms), -1) << "the program waits for an answer";
    keys({"Return"}, question);
    EXPECT_EQ(wait_exit(5s), 0);
    EXPECT_EQ(snapshot(data), before);
}
}  // namespace
