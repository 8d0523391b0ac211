#pragma once
// The button service: turns the held-button mask into press, release and long-press events and
// hands each to the registered handlers, the first handler that accepts an event consuming it.
#include <cstdint>

enum ButtonFlags : uint8_t {
    BUTTON_PRESS = 0x01,
    BUTTON_RELEASE = 0x02,
    BUTTON_LONGPRESS = 0x04,      // first 500 ms after the press, then every 100 ms
    BUTTON_HAD_LONGPRESS = 0x40,  // added to the release that ends a long press
    BUTTON_PRIORITY = 0x80,       // registration only: ask this handler before the others
};

// Button numbers 1..18; in masks button n is bit n-1.
enum Button {
    BUT_TRIM_LV_NEG = 1,
    BUT_TRIM_LV_POS,
    BUT_TRIM_RV_NEG,
    BUT_TRIM_RV_POS,
    BUT_TRIM_LH_NEG,
    BUT_TRIM_LH_POS,
    BUT_TRIM_RH_NEG,
    BUT_TRIM_RH_POS,
    BUT_TRIM_L_NEG,
    BUT_TRIM_L_POS,
    BUT_TRIM_R_NEG,
    BUT_TRIM_R_POS,
    BUT_LEFT,
    BUT_RIGHT,
    BUT_DOWN,
    BUT_UP,
    BUT_ENTER,
    BUT_EXIT,
    BUT_LAST = BUT_EXIT,
};
constexpr uint32_t CHAN_ButtonMask(int button) { return 1u << (button - 1); }

// Handler: (buttons of the event, event flags, data) -> non-zero when it consumed the event.
using ButtonCallback = unsigned (*)(uint32_t buttons, unsigned flags, void *data);

// Registration record, owned by the caller and linked into the service's list.
struct ButtonAction {
    uint32_t button;
    uint8_t flags;
    ButtonCallback callback;
    void *data;
    ButtonAction *next;
};

// (Re)registers `action`: at the head with BUTTON_PRIORITY, else at the tail. Returns 1.
// Handlers may register and unregister records while an event is handed round; a record
// linked in meanwhile is asked from the next event on.
int BUTTON_RegisterCallback(ButtonAction *action, uint32_t button, unsigned flags,
                            ButtonCallback callback, void *data);
// Unlinks `action`; a release of a press that it took goes to nobody.
void BUTTON_UnregisterCallback(ButtonAction *action);
void BUTTON_Handler();             // one scan of ScanButtons
void BUTTON_InterruptLongPress();  // no more long-press events until the buttons change
void BUTTON_ResetState();
