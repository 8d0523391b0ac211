#pragma once
// A private X server and the real emulator in it: start, find the window, send keys, take
// screenshots, stop. Plain functions without the test framework, so that the end-to-end tests and
// the idle measurement share them.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xsession {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int WINDOW_W = 576, WINDOW_H = 306;
constexpr int IMAGE_X = 0, IMAGE_Y = 89, IMAGE_W = 256, IMAGE_H = 128;

struct Rect {
    int x, y, w, h;
};

// Read-out of input 1..20.
inline Rect input_field(int input) {
    int i = input - 1;
    return {256 + (i < 10 ? 90 : 230), 5 + 20 * (i % 10), 60, 15};
}

// Read-out of channel 1..12.
inline Rect channel_field(int channel) {
    static const int column_x[3] = {256 + 50, 256 + 150, 256 + 260};
    int i = channel - 1;
    return {column_x[i / 4], WINDOW_H - 85 + 20 * (i % 4), 50, 15};
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[y * w + x]; }
    std::vector<uint32_t> area(Rect r) const {
        std::vector<uint32_t> out;
        if (r.x + r.w > w || r.y + r.h > h) return out;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) out.push_back(at(x, y));
        return out;
    }
};

// Runs a program to its end with DISPLAY set; returns its exit status and what it printed.
inline int run(const std::vector<std::string> &args, const std::string &display, std::string *out) {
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

inline std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below `root` with its content.
inline std::map<std::string, std::string> snapshot(const fs::path &root) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
    }
    return files;
}

// A data folder inside `home`: a copy of the shipped one.
inline fs::path copy_data_folder(const fs::path &home) {
    fs::path data = home / "filesystem/qaro10";
    fs::create_directories(data);
    fs::path shipped = fs::path(QARO_SOURCE_DIR) / "filesystem/qaro10";
    if (fs::exists(shipped)) fs::copy(shipped, data, fs::copy_options::recursive);
    return data;
}

// Starts Xvfb on a free display; returns its pid (0 on failure) and sets `display`.
inline pid_t start_xvfb(std::string *display) {
    int ready[2];
    if (pipe(ready) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with its parent, however that ends
        close(ready[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    *display = ":" + number;
    return pid;
}

// Starts the emulator `bin` in `home` with its output going to `log`.
inline pid_t spawn_emulator(const std::string &bin, const fs::path &home,
                            const std::string &display, const fs::path &log) {
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(home.c_str()) != 0) _exit(126);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        // Sanitizer builds: what the font and X libraries keep until exit is not ours.
        setenv("LSAN_OPTIONS", "suppressions=" QARO_SOURCE_DIR "/tests/main/lsan.supp", 1);
        execl(bin.c_str(), bin.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// The ids of the visible windows of process `pid`.
inline std::vector<Window> windows_of(pid_t pid, const std::string &display) {
    std::string out;
    run({"timeout", "5", "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)},
        display, &out);
    std::vector<Window> ids;
    std::istringstream in(out);
    for (unsigned long id; in >> id;) ids.push_back(id);
    return ids;
}

inline Picture screenshot(Display *dpy, Window w) {
    Picture p;
    XSync(dpy, False);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, w, &attr)) return p;
    XImage *img = XGetImage(dpy, w, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
    if (!img) return p;
    p.w = attr.width;
    p.h = attr.height;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) p.rgb.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

// Real key events (XTEST) into window `w`: each name is pressed and released.
inline int send_keys(const std::vector<std::string> &names, Window w, const std::string &display) {
    std::string id = std::to_string(w);
    if (run({"timeout", "5", "xdotool", "windowfocus", "--sync", id}, display, nullptr) != 0)
        return -1;
    std::vector<std::string> args = {"timeout", "10", "xdotool", "key", "--delay", "20"};
    args.insert(args.end(), names.begin(), names.end());
    return run(args, display, nullptr);
}

// Exit status of `pid`, or -1 if it did not end within `limit` (then it still runs and `pid`
// stays) or ended by a signal (`pid` is then 0). A limit of 0 looks once.
inline int wait_exit(pid_t &pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

inline void stop(pid_t &pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}
}  // namespace xsession
