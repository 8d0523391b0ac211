// Draws a scene through the firmware's display code on the headless target and writes the frame
// buffer as PNG, PBM and ASCII art.
//
//   fbshot [-C DATA_FOLDER] [-s SCALE] SCENE OUT
//
// writes OUT.png, OUT.pbm and OUT.txt. Image paths in the scene are relative to the data folder
// (default filesystem/qaro10), as they are for the firmware. A scene has one command per line;
// '#' starts a comment, the colour argument c is optional (default 1 = set, 0 clears):
//
//   clear                          pixel x y [c]
//   hline x y w [c]                vline x y h [c]
//   dashh x y w space [c]          dashv x y h space [c]
//   line x0 y0 x1 y1 [c]           triangle x0 y0 x1 y1 x2 y2 [c]   filltriangle ...
//   rect x y w h [c]               fillrect x y w h [c]
//   roundrect x y w h r [c]        fillroundrect x y w h r [c]
//   circle x y r [c]               fillcircle x y r [c]
//   image x y FILE [w h xoff yoff] usb
//   font NAME                      text x y TEXT...  (in the font media/NAME.fon, set pixels)
//
// and the firmware's own screens, drawn as the running transmitter draws them:
//
//   start [MODEL]    the user interface started on model MODEL (default: tx.ini's), inputs at
//                    rest (sticks centred, throttle down, switches at position 0), main screen
//   page ID [ARG]    changes to page ID (a number) with ARG (default 0)
//   button NAME...   presses and releases each button ("Down", "Enter", "Exit", "TRIMLV+", ...)
//   tick [N]         N user-interface ticks of 100 ms (default 1)
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/display.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/buttons.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "core/timer.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"
#include "tests/support/ui_start.h"

namespace {

struct Command {
    const char *name;
    size_t args;  // numbers before the optional colour
};

constexpr Command commands[] = {
    {"clear", 0},         {"pixel", 2},  {"hline", 3},      {"vline", 3},
    {"dashh", 4},         {"dashv", 4},  {"line", 4},       {"triangle", 6},
    {"filltriangle", 6},  {"rect", 4},   {"fillrect", 4},   {"roundrect", 5},
    {"fillroundrect", 5}, {"circle", 3}, {"fillcircle", 3}, {"usb", 0},
};

bool run(const std::string &name, const std::vector<long> &a, unsigned c) {
    auto u = [&](size_t i) { return static_cast<uint16_t>(a[i]); };
    auto s = [&](size_t i) { return static_cast<int16_t>(a[i]); };
    if (name == "clear")
        LCD_Clear(0);
    else if (name == "pixel")
        LCD_DrawPixelXY(u(0), u(1), c), LCD_DrawStop();
    else if (name == "hline")
        LCD_DrawFastHLine(u(0), u(1), u(2), c);
    else if (name == "vline")
        LCD_DrawFastVLine(s(0), s(1), s(2), c);
    else if (name == "dashh")
        LCD_DrawDashedHLine(s(0), s(1), s(2), s(3), c);
    else if (name == "dashv")
        LCD_DrawDashedVLine(s(0), s(1), s(2), s(3), c);
    else if (name == "line")
        LCD_DrawLine(u(0), u(1), u(2), u(3), c);
    else if (name == "triangle")
        LCD_DrawTriangle(u(0), u(1), u(2), u(3), u(4), u(5), c);
    else if (name == "filltriangle")
        LCD_FillTriangle(u(0), u(1), u(2), u(3), u(4), u(5), c);
    else if (name == "rect")
        LCD_DrawRect(u(0), u(1), u(2), u(3), c);
    else if (name == "fillrect")
        LCD_FillRect(u(0), u(1), u(2), u(3), c);
    else if (name == "roundrect")
        LCD_DrawRoundRect(u(0), u(1), u(2), u(3), u(4), c);
    else if (name == "fillroundrect")
        LCD_FillRoundRect(u(0), u(1), u(2), u(3), u(4), c);
    else if (name == "circle")
        LCD_DrawCircle(u(0), u(1), u(2), c);
    else if (name == "fillcircle")
        LCD_FillCircle(u(0), u(1), u(2), c);
    else if (name == "usb")
        LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    else
        return false;
    return true;
}

bool numbers(std::istringstream &words, std::vector<long> &out) {
    std::string word;
    while (words >> word) {
        char *end = nullptr;
        long v = std::strtol(word.c_str(), &end, 0);
        if (*end) return false;
        out.push_back(v);
    }
    return true;
}

void ui_tick() {
    headless::advance_ms(100);
    MIXER_CalcChannels();
    PAGE_Event();
    TIMER_Update();
    GUI_RefreshScreen();
}

void start_ui(long model) {
    CONFIG_LoadTx();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(model >= 0 ? static_cast<unsigned>(model) : CONFIG_GetCurrentModel());
    LCD_SetFont(Display.label[LABEL_DEFAULT].font);
    LCD_SetFontColor(Display.label[LABEL_DEFAULT].font_color);
    ui_rest_inputs();
    ui_start_pages();
}

bool press(const std::string &name) {
    for (int b = 1; b <= BUT_LAST; b++) {
        if (strcasecmp(name.c_str(), INPUT_ButtonName(b)) != 0) continue;
        for (uint32_t mask : {CHAN_ButtonMask(b), 0u}) {
            headless::advance_ms(20);
            headless::set_buttons(mask);
            BUTTON_Handler();
        }
        GUI_RefreshScreen();
        return true;
    }
    return false;
}

bool line_of_scene(const std::string &text) {
    std::istringstream words(text.substr(0, text.find('#')));
    std::string name;
    if (!(words >> name)) return true;
    if (name == "image") {
        std::vector<long> a(2);
        std::string file;
        if (!(words >> a[0] >> a[1] >> file)) return false;
        std::vector<long> window;
        if (!numbers(words, window) || (window.size() != 0 && window.size() != 4)) return false;
        if (window.empty()) window = {-1, -1, 0, 0};
        LCD_DrawWindowedImageFromFile(
            static_cast<uint16_t>(a[0]), static_cast<uint16_t>(a[1]), file.c_str(),
            static_cast<int16_t>(window[0]), static_cast<int16_t>(window[1]),
            static_cast<uint16_t>(window[2]), static_cast<uint16_t>(window[3]));
        return true;
    }
    if (name == "start" || name == "page" || name == "tick") {
        std::vector<long> a;
        if (!numbers(words, a) || a.size() > (name == "page" ? 2u : 1u)) return false;
        if (name == "start") {
            start_ui(a.empty() ? -1 : a[0]);
        } else if (name == "tick") {
            for (long i = 0; i < (a.empty() ? 1 : a[0]); i++) ui_tick();
        } else {
            if (a.empty()) return false;
            PAGE_ChangeByID(static_cast<unsigned>(a[0]),
                            static_cast<int8_t>(a.size() > 1 ? a[1] : 0));
            GUI_RefreshScreen();
        }
        return true;
    }
    if (name == "button") {
        std::string button;
        bool any = false;
        while (words >> button) {
            if (!press(button)) return false;
            any = true;
        }
        return any;
    }
    if (name == "font") {
        std::string font;
        if (!(words >> font)) return false;
        uint8_t id = FONT_GetFromString(font.c_str());
        LCD_SetFont(id);
        LCD_SetFontColor(0xFFFF);
        return id != 0 && LCD_GetFont() == id;
    }
    if (name == "text") {
        long x, y;
        std::string rest;
        if (!(words >> x >> y) || !std::getline(words >> std::ws, rest)) return false;
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        LCD_PrintStringXY(static_cast<unsigned>(x), static_cast<unsigned>(y), rest.c_str());
        return true;
    }
    std::vector<long> a;
    if (!numbers(words, a)) return false;
    for (const Command &cmd : commands) {
        if (name != cmd.name) continue;
        if (a.size() != cmd.args && a.size() != cmd.args + 1) return false;
        unsigned color = a.size() > cmd.args ? static_cast<unsigned>(a.back()) : 1;
        return run(name, a, color);
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder = "filesystem/qaro10";
    int scale = 2, opt;
    while ((opt = getopt(argc, argv, "C:s:")) != -1) {
        if (opt == 'C')
            folder = optarg;
        else if (opt == 's')
            scale = std::atoi(optarg);
        else
            argc = 0;
    }
    if (argc - optind != 2) {
        std::fprintf(stderr, "usage: %s [-C DATA_FOLDER] [-s SCALE] SCENE OUT\n", argv[0]);
        return 2;
    }
    const std::string scene = std::filesystem::absolute(argv[optind]).string();
    const std::string out = std::filesystem::absolute(argv[optind + 1]).string();
    std::ifstream in(scene);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", scene.c_str());
        return 1;
    }
    std::error_code err;
    std::filesystem::current_path(folder, err);
    if (err) {
        std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
        return 1;
    }
    headless::reset();
    std::string text;
    for (int n = 1; std::getline(in, text); n++) {
        if (!line_of_scene(text)) {
            std::fprintf(stderr, "%s:%d: cannot understand: %s\n", scene.c_str(), n, text.c_str());
            return 1;
        }
    }
    const bool ok = headless::write_png(out + ".png", lcd.framebuffer, scale) &&
                    headless::write_pbm(out + ".pbm", lcd.framebuffer) &&
                    static_cast<bool>(std::ofstream(out + ".txt") << headless::screen_ascii());
    if (!ok) std::fprintf(stderr, "cannot write %s.*\n", out.c_str());
    return ok ? 0 : 1;
}
