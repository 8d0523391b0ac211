#pragma once
// Fixture of the end-to-end tests: each test gets its own X server and working folder, starts
// the real emulator binary in it and drives it with real key events.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/main/x_session.h"

namespace e2e {
using namespace xsession;

class EmulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *bin = std::getenv("QARO_BIN");
        ASSERT_TRUE(bin) << "QARO_BIN names the emulator binary";
        bin_ = bin;
        std::string pattern = (fs::temp_directory_path() / "qaro10-e2e-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        home_ = pattern;
        xserver_ = start_xvfb(&display_);
        ASSERT_NE(xserver_, 0) << "Xvfb did not start";
        dpy_ = XOpenDisplay(display_.c_str());
        ASSERT_TRUE(dpy_);
    }

    void TearDown() override {
        if (dpy_) XCloseDisplay(dpy_);
        stop(emulator_);
        stop(xserver_);
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // A data folder inside the working folder: the shipped one if the repository has it.
    fs::path make_data_folder() { return copy_data_folder(home_); }

    // Starts the emulator in the working folder and waits for its window.
    void launch() {
        emulator_ = spawn_emulator(bin_, home_, display_, home_ / "emulator.log");
        window_ = find_window(0);
        ASSERT_NE(window_, 0u) << "no emulator window";
    }

    // A visible window of the emulator other than `except`.
    Window find_window(Window except) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(emulator_, nullptr, WNOHANG) == emulator_) {
                emulator_ = 0;
                ADD_FAILURE() << "the emulator ended: " << log();
                return 0;
            }
            for (Window id : windows_of(emulator_, display_)) {
                if (id != except) return id;
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    std::string log() const { return read_file(home_ / "emulator.log"); }

    Picture screenshot(Window w) { return xsession::screenshot(dpy_, w); }

    // Real key events (XTEST) into the focused emulator window.
    void keys(const std::vector<std::string> &names, Window w = 0) {
        ASSERT_EQ(send_keys(names, w ? w : window_, display_), 0);
    }

    // Holds a key for a while: long enough for the button scan of the main loop to see it.
    void hold(const std::string &name) {
        std::string id = std::to_string(window_);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "windowfocus", "--sync", id}, display_, nullptr),
                  0);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "keydown", name, "sleep", "0.15", "keyup", name},
                      display_, nullptr),
                  0);
    }

    // Waits until `ready` holds for a screenshot of the main window; returns that screenshot.
    // The time-out only ends a hung test: under the sanitizers on a busy machine the emulator
    // is many times slower than usual.
    template <typename Pred>
    Picture wait_for(Pred ready) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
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
    int wait_exit(std::chrono::milliseconds limit) { return xsession::wait_exit(emulator_, limit); }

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

    std::string bin_;
    fs::path home_;
    std::string display_;
    Display *dpy_ = nullptr;
    pid_t xserver_ = 0;
    pid_t emulator_ = 0;
    Window window_ = 0;
    bool marker_up_ = true;
};
}  // namespace e2e
