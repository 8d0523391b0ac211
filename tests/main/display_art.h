#pragma once
// The emulator's display area as the ASCII art of the headless golden pictures, so that the
// end-to-end tests compare the real window with the pictures the page tests draw.
#include <string>

#include "tests/main/x_session.h"

namespace e2e {
using namespace xsession;

constexpr int DISPLAY_W = 128, DISPLAY_H = 64;

// '#' for a set (black) pixel, '.' for a clear one; empty while the window is not yet shown.
inline std::string display_art(const Picture &p) {
    std::string art;
    if (p.w != WINDOW_W) return art;
    for (int y = 0; y < DISPLAY_H; y++) {
        for (int x = 0; x < DISPLAY_W; x++)
            art += p.at(IMAGE_X + 2 * x, IMAGE_Y + 2 * y) == 0 ? '#' : '.';
        art += '\n';
    }
    return art;
}

inline std::string golden(const std::string &name) {
    return read_file(fs::path(QARO_SOURCE_DIR) / "tests/pages/golden" / (name + ".txt"));
}
}  // namespace e2e
