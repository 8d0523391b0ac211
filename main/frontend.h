#pragma once
// State of the desktop front end: what the keyboard has done to sticks, switches and buttons.
#include <cstdint>

constexpr int FRONTEND_QUEUE_SIZE = 32;

struct FrontEnd {
    uint32_t buttons;  // buttons held on the keyboard now, button n = bit n-1
    uint32_t scanned;  // what the last scan reported
    // Presses and releases the scans have not reported yet, oldest first: the button in bits
    // 0..4, bit 7 set for a press.
    uint8_t queue[FRONTEND_QUEUE_SIZE];
    uint8_t queued;
    int32_t analog[6];    // level 0..10 of inputs 1..6, 5 is the centre
    int32_t toggles[6];   // press counts modulo 6: RUD DR, ELE DR, AIL DR, GEAR, MIX, FMODE
    uint8_t powerdown;    // set by the power-off key, never cleared
    uint8_t init_sticks;  // set when the window is created, cleared by set_stick_positions
    uint32_t last_update;
};

extern FrontEnd gui;

// A button key went down or up. Each scan reports at most one change of each button, in the
// order the keys gave them: a key pressed and let go between two scans shows as held at the next
// scan and as released at the one after, and quick taps of one key are all seen.
void FRONTEND_ButtonDown(int button);  // 0..17
void FRONTEND_ButtonUp(int button);
void FRONTEND_ReleaseAll();  // the window lost the keyboard: every held button goes up

// Sticks to rest by stick mode: centred, throttle at the bottom; knobs centred.
void set_stick_positions();

// Refreshes the read-outs; FLTK calls it each time before it waits for events.
void update_channels(void *);

// Writes the model and the transmitter settings, each only if it changed. Shared by the power
// switch and the window's "Save & Exit".
void FRONTEND_SaveIfNeeded();
