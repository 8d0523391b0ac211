#pragma once
// The user interface of the headless target started as the firmware starts it, on the model and
// display settings already loaded.
#include "core/inputs.h"
#include "core/mixer.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "tests/support/headless.h"

// The inputs as the emulator's window has them at start: the throttle (input 2 in stick mode 2)
// at the bottom, every switch at its position 0; the other inputs are left as they are.
inline void ui_rest_inputs() {
    headless::set_input(2, -10000);
    for (int s = SRC_RUD_DR0; s <= SRC_FMODE2; s++)
        headless::set_input(s, INPUT_SwitchPos(s) == 0 ? 10000 : -10000);
}

// The mixer and the pages started, the main page drawn.
inline void ui_start_pages() {
    GUI_HandleButtons(1);
    MIXER_Init();
    MIXER_CalcChannels();
    PAGE_Init();
    PAGE_ChangeByID(PG_MAIN, 0);
    GUI_DrawScreen();
}
