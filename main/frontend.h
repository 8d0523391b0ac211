#pragma once
// State of the desktop front end: what the keyboard has done to sticks, switches and buttons.
#include <cstdint>

struct FrontEnd {
    uint32_t buttons;     // held buttons, button n = bit n-1
    uint32_t tapped;      // buttons pressed since the last scan, held or not by now
    int32_t analog[6];    // level 0..10 of inputs 1..6, 5 is the centre
    int32_t toggles[6];   // press counts modulo 6: RUD DR, ELE DR, AIL DR, GEAR, MIX, FMODE
    uint8_t powerdown;    // set by the power-off key, never cleared
    uint8_t init_sticks;  // set when the window is created, cleared by set_stick_positions
    uint32_t last_update;
};

extern FrontEnd gui;

// A button key went down or up. A key pressed and let go between two scans still shows as held
// at the next scan, so that the button service sees the press and, one scan later, the release.
void FRONTEND_ButtonDown(int button);  // 0..17
void FRONTEND_ButtonUp(int button);

// Sticks to rest by stick mode: centred, throttle at the bottom; knobs centred.
void set_stick_positions();

// Refreshes the read-outs; FLTK calls it each time before it waits for events.
void update_channels(void *);

// Writes the model and the transmitter settings, each only if it changed. Shared by the power
// switch and the window's "Save & Exit".
void FRONTEND_SaveIfNeeded();
