#include "core/buttons.h"

#include "core/autodimmer.h"
#include "core/clock.h"
#include "core/target.h"

namespace {
constexpr uint32_t LONGPRESS_START_MS = 500;
constexpr uint32_t LONGPRESS_REPEAT_MS = 100;

// A dispatch in progress. Handlers may unlink or move records while the walk follows the list,
// so every live walk is chained here and BUTTON_UnregisterCallback keeps it pointing at records
// that are still linked. Records linked in during a walk (at the head or after `last`) are not
// asked for the event being dispatched.
struct Walk {
    ButtonAction *next;  // the record to ask next, null when done
    ButtonAction *last;  // the last record that was linked when the walk began
    Walk *outer;         // a walk that this one runs inside (a handler that dispatches)
};

ButtonAction *buttonHEAD;
ButtonAction *buttonPressed;  // the record that consumed the last press
bool interrupt_longpress;
Walk *walks;

bool scanned;  // false until the first scan: there is no earlier time to compare with
uint32_t last_scan_time;
uint32_t last_buttons;
uint32_t last_buttons_pressed;
uint32_t long_press_at;
bool longpress_release;  // a long press is in progress

bool is_later(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then) > 0; }

void unlink(ButtonAction *action) {
    ButtonAction *prev = nullptr;
    ButtonAction *rec = buttonHEAD;
    while (rec && rec != action) prev = rec, rec = rec->next;
    if (!rec) return;
    for (Walk *w = walks; w; w = w->outer) {
        if (w->last == action) {
            // The walk ends before the record if it had not reached it yet; `prev` has been or
            // is about to be asked.
            w->last = prev;
            if (w->next == action) w->next = nullptr;
        } else if (w->next == action) {
            w->next = action->next;
        }
    }
    if (prev) {
        prev->next = action->next;
    } else {
        buttonHEAD = action->next;
    }
    action->next = nullptr;
}

ButtonAction *tail() {
    ButtonAction *rec = buttonHEAD;
    while (rec && rec->next) rec = rec->next;
    return rec;
}

void exec_callbacks(uint32_t buttons, unsigned flags) {
    Walk walk{buttonHEAD, tail(), walks};
    walks = &walk;
    while (ButtonAction *rec = walk.next) {
        walk.next = rec == walk.last ? nullptr : rec->next;
        if (!(rec->button & buttons) || !(rec->flags & flags)) continue;
        if ((flags & BUTTON_RELEASE) && rec != buttonPressed) continue;
        if (rec->callback(buttons, flags, rec->data)) {
            if (flags & BUTTON_PRESS) buttonPressed = rec;
            break;
        }
    }
    walks = walk.outer;
}
}  // namespace

void BUTTON_ResetState() {
    buttonHEAD = nullptr;
    buttonPressed = nullptr;
    interrupt_longpress = false;
    walks = nullptr;
    scanned = false;
    last_scan_time = 0;
    last_buttons = 0;
    last_buttons_pressed = 0;
    long_press_at = 0;
    longpress_release = false;
}

int BUTTON_RegisterCallback(ButtonAction *action, uint32_t button, unsigned flags,
                            ButtonCallback callback, void *data) {
    unlink(action);
    if (flags & BUTTON_PRIORITY) {
        action->next = buttonHEAD;
        buttonHEAD = action;
    } else {
        action->next = nullptr;
        if (ButtonAction *last = tail()) {
            last->next = action;
        } else {
            buttonHEAD = action;
        }
    }
    action->button = button;
    action->flags = static_cast<uint8_t>(flags);
    action->callback = callback;
    action->data = data;
    return 1;
}

void BUTTON_UnregisterCallback(ButtonAction *action) {
    unlink(action);
    // The record's owner may reuse its memory: a later release must not go to it.
    if (buttonPressed == action) buttonPressed = nullptr;
}

void BUTTON_InterruptLongPress() { interrupt_longpress = true; }

void BUTTON_Handler() {
    uint32_t now = CLOCK_getms();
    // A clock that went back: skip until it has caught up.
    if (scanned && !CLOCK_Reached(now, last_scan_time)) return;
    scanned = true;
    last_scan_time = now;

    uint32_t buttons = ScanButtons();
    uint32_t pressed = buttons & ~last_buttons;
    uint32_t released = last_buttons & ~buttons;

    if (pressed && !longpress_release) {
        AUTODIMMER_Check();
        exec_callbacks(pressed, BUTTON_PRESS);
        last_buttons_pressed = pressed;
        long_press_at = now + LONGPRESS_START_MS;
        longpress_release = false;
        interrupt_longpress = false;
    }
    if (released) {
        interrupt_longpress = false;
        if (longpress_release) {
            exec_callbacks(released, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS);
            longpress_release = false;
        } else {
            exec_callbacks(released, BUTTON_RELEASE);
        }
    }
    if (buttons && buttons == last_buttons && !interrupt_longpress &&
        is_later(now, long_press_at)) {
        exec_callbacks(last_buttons_pressed, BUTTON_LONGPRESS);
        longpress_release = true;
        long_press_at += LONGPRESS_REPEAT_MS;
    }
    last_buttons = buttons;
}
