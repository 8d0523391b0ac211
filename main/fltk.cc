// The emulator's window: the display enlarged two-fold on the left, read-outs of the inputs and
// of the first twelve channels on the right; the keyboard stands in for sticks, knobs, switches
// and buttons. Everything here runs on the main thread. The tick interrupts it anywhere, even
// inside FLTK, and therefore never calls into this file; it only reads the plain words of `gui`.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/language.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "core/target.h"
#include "display/lcd.h"
#include "main/frontend.h"

namespace {
constexpr int IMAGE_W = LCD_WIDTH * 2;
constexpr int IMAGE_H = LCD_HEIGHT * 2;
constexpr int WINDOW_W = IMAGE_W + 320;
constexpr int WINDOW_H = IMAGE_H > 306 ? IMAGE_H : 306;
constexpr int NUM_INPUT_FIELDS = 20;
constexpr int NUM_CHANNEL_FIELDS = 12;
constexpr int NUM_BUTTONS = 18;

// Button keys in button order 1..18.
constexpr int keymap[NUM_BUTTONS] = {
    'A',       // TRIMLV-
    'Q',       // TRIMLV+
    'D',       // TRIMRV-
    'E',       // TRIMRV+
    'S',       // TRIMLH-
    'W',       // TRIMLH+
    'F',       // TRIMRH-
    'R',       // TRIMRH+
    'G',       // TRIM_L-
    'T',       // TRIM_L+
    'H',       // TRIM_R-
    'Y',       // TRIM_R+
    FL_Left,   // Left
    FL_Right,  // Right
    FL_Down,   // Down
    FL_Up,     // Up
    '\r',      // Enter
    FL_Escape  // Exit
};

// Keys that move an analog input one level, or step a switch.
struct InputKey {
    int key;
    int index;  // into gui.analog, or gui.toggles
    int step;   // +1/-1 for a level; 0 for a switch press
};
constexpr InputKey input_keys[] = {
    {'r', 0, +1}, {'f', 0, -1},  // AIL
    {'q', 1, +1}, {'a', 1, -1},  // ELE
    {'e', 2, +1}, {'d', 2, -1},  // THR
    {'w', 3, +1}, {'s', 3, -1},  // RUD
    {'t', 4, +1}, {'g', 4, -1},  // AUX4
    {'y', 5, +1}, {'h', 5, -1},  // AUX5
    {'x', 0, 0},                 // RUD DR
    {'c', 1, 0},                 // ELE DR
    {'v', 2, 0},                 // AIL DR
    {'z', 3, 0},                 // GEAR
    {'b', 4, 0},                 // MIX
    {'n', 5, 0},                 // FMODE
};

const char *const stick_labels[4] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};

class mywin : public Fl_Window {
  public:
    mywin(int w, int h) : Fl_Window(w, h) {}
    int handle(int event) override;
    static int get_button(int key);

  private:
    bool key_down();
    void key_up();
    int pressed_by[NUM_BUTTONS] = {};  // key code that pressed each held button
};

class image_box : public Fl_Box {
  public:
    image_box(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override;
};

mywin *main_window;
image_box *image;
int image_ypos;
Fl_Output *outputs[NUM_INPUT_FIELDS + NUM_CHANNEL_FIELDS];
char output_labels[NUM_INPUT_FIELDS + NUM_CHANNEL_FIELDS][SOURCE_NAME_SIZE];
uint8_t scaled[IMAGE_W * IMAGE_H * 3];
int32_t shown[NUM_INPUT_FIELDS + NUM_CHANNEL_FIELDS];  // values behind the read-outs' texts
bool shown_valid[NUM_INPUT_FIELDS + NUM_CHANNEL_FIELDS];

int mywin::get_button(int key) {
    for (int b = 0; b < NUM_BUTTONS; b++) {
        if (keymap[b] == key) return b;
    }
    return -1;
}

// A key-down that is a button key presses that button.
bool mywin::key_down() {
    int key = Fl::event_key();
    int button = Fl::event_text()[0] ? get_button(Fl::event_text()[0]) : -1;
    if (button < 0) {
        int code = key;
        if (Fl::event_state(FL_SHIFT) && code > 96) code -= 32;
        button = get_button(code);
    }
    if (button < 0) return false;
    FRONTEND_ButtonDown(button);
    pressed_by[button] = key;
    return true;
}

// The release clears what this key pressed, whatever the state of Shift is by now.
void mywin::key_up() {
    int key = Fl::event_key();
    for (int b = 0; b < NUM_BUTTONS; b++) {
        if ((gui.buttons & (1u << b)) && pressed_by[b] == key) FRONTEND_ButtonUp(b);
    }
}

int mywin::handle(int event) {
    switch (event) {
        case FL_KEYDOWN: {
            redraw();
            if (key_down()) return 1;
            int key = Fl::event_key();
            if (key == '\\' || key == '\'') {
                gui.powerdown = 1;
                return 1;
            }
            for (const InputKey &k : input_keys) {
                if (k.key != key) continue;
                if (k.step == 0) {
                    gui.toggles[k.index] = (gui.toggles[k.index] + 1) % 6;
                } else {
                    int level = gui.analog[k.index] + k.step;
                    if (level >= 0 && level <= 10) gui.analog[k.index] = level;
                }
                break;
            }
            return 1;
        }
        case FL_KEYUP: key_up(); return 1;
        case FL_UNFOCUS:
            // Key releases go elsewhere now: let go of the held buttons instead of leaving
            // them stuck.
            FRONTEND_ReleaseAll();
            return 1;
        case FL_FOCUS: return 1;
        case FL_PUSH:
        case FL_DRAG:
        case FL_RELEASE: return 1;
        default: return Fl_Window::handle(event);
    }
}

void image_box::draw() {
    uint8_t *out = scaled;
    for (int row = 0; row < LCD_HEIGHT; row++) {
        const uint8_t *line = &lcd.framebuffer[row * LCD_WIDTH * 3];
        for (int copy = 0; copy < 2; copy++) {
            for (int col = 0; col < LCD_WIDTH; col++) {
                const uint8_t *pixel = &line[col * 3];
                for (int twice = 0; twice < 2; twice++) {
                    *out++ = pixel[0];
                    *out++ = pixel[1];
                    *out++ = pixel[2];
                }
            }
        }
    }
    fl_draw_image(scaled, x(), y(), IMAGE_W, IMAGE_H, 3);
}

// Rewrites a read-out only when its text changes. The text follows from the value alone, so
// an unchanged value skips the formatting: this runs before every wait, a thousand times a second.
void show_percent(int index, int32_t value) {
    if (shown_valid[index] && shown[index] == value) return;
    shown[index] = value;
    shown_valid[index] = true;
    char text[16];
    std::snprintf(text, sizeof text, "%6.2f%%", value * 100.0 / 10000);
    if (std::strcmp(outputs[index]->value(), text) != 0) outputs[index]->value(text);
}

void close_window(Fl_Widget *, void *) {
    char save_label[64];
    std::snprintf(save_label, sizeof save_label, "%s && %s\n", _tr("Save"), _tr("Exit"));
    if (fl_choice("%s", save_label, _tr("Exit"), nullptr, "") == 0) FRONTEND_SaveIfNeeded();
    std::exit(0);
}

Fl_Output *add_field(int index, int x, int y, int w) {
    Fl_Output *field = new Fl_Output(x, y, w, 15, output_labels[index]);
    field->textsize(10);
    field->labelsize(10);
    outputs[index] = field;
    return field;
}
}  // namespace

void update_channels(void *) {
    for (int i = 0; i < NUM_INPUT_FIELDS; i++) show_percent(i, CHAN_ReadInput(i + 1));
    for (int i = 0; i < NUM_CHANNEL_FIELDS; i++) show_percent(NUM_INPUT_FIELDS + i, Channels[i]);
}

void LCD_Init() {
    main_window = new mywin(WINDOW_W, WINDOW_H);
    image_ypos = (WINDOW_H - IMAGE_H) / 2;
    image = new image_box(0, image_ypos, IMAGE_W, IMAGE_H);
    gui = FrontEnd{};

    for (int i = 0; i < NUM_INPUT_FIELDS; i++) {
        if (i < 4) {
            std::snprintf(output_labels[i], sizeof output_labels[i], "%s", stick_labels[i]);
        } else {
            INPUT_SourceName(output_labels[i], i + 1);
        }
        int column = i / 10, row = i % 10;
        add_field(i, IMAGE_W + (column ? 230 : 90), 5 + 20 * row, 60);
    }
    static const int channel_x[3] = {IMAGE_W + 50, IMAGE_W + 150, IMAGE_W + 260};
    for (int i = 0; i < NUM_CHANNEL_FIELDS; i++) {
        int index = NUM_INPUT_FIELDS + i;
        std::snprintf(output_labels[index], sizeof output_labels[index], "Ch%d", i + 1);
        add_field(index, channel_x[i / 4], WINDOW_H - 85 + 20 * (i % 4), 50);
    }
    main_window->end();
    main_window->show();
    main_window->callback(close_window);
    Fl::add_check(update_channels);
    Fl::check();
    gui.last_update = CLOCK_getms();
    gui.init_sticks = 1;
}

int PWR_CheckPowerSwitch() {
    Fl::check();
    return gui.powerdown;
}

// Every tick's signal ends FLTK's wait early. Wait on until a tick has left work for the main
// loop or 0.1 s have passed, so that ticks with nothing to do do not make the main loop spin.
void PWR_Sleep() {
    uint32_t start = CLOCK_getms();
    for (;;) {
        uint32_t elapsed = CLOCK_getms() - start;
        if (priority_ready || elapsed >= 100) {
            Fl::check();
            return;
        }
        Fl::wait((100 - elapsed) / 1000.0);
        if (priority_ready) return;
    }
}

void LCD_PresentFrame() {
    if (image) image->redraw();
    Fl::check();
}

void LCD_PumpEvents() { Fl::check(); }

void FRONTEND_SaveIfNeeded() {
    CONFIG_SaveModelIfNeeded();
    CONFIG_SaveTxIfNeeded();
}
