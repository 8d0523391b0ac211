#pragma once
// The GUI on the headless target: the shipped display styles and fonts, the toolkit's button
// handler registered, and helpers that press buttons through the button service.
#include <gtest/gtest.h>

#include <string>

#include "config/display.h"
#include "core/buttons.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

class GuiTest : public HeadlessTest {
  protected:
    DataFolder folder{DataFolder::SHIPPED};
    void SetUp() override {
        HeadlessTest::SetUp();
        CONFIG_ReadDisplay();
        labelDesc = Display.label[LABEL_DEFAULT];
        GUI_HandleButtons(1);
    }

    // One scan of the button service with `mask` held, then 10 ms pass.
    static void scan(uint32_t mask) {
        headless::set_buttons(mask);
        BUTTON_Handler();
        headless::advance_ms(10);
    }
    static void press(int button) { scan(CHAN_ButtonMask(button)); }
    static void release() { scan(0); }
    static void tap(int button) {
        press(button);
        release();
    }
    // Holds the button for `ms` (long presses from 500 ms on, then every 100 ms).
    static void hold(int button, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) press(button);
    }
    static void refresh() { GUI_RefreshScreen(); }
    static bool pixel(int x, int y) {
        return lcd.framebuffer[(y * LCD_WIDTH + x) * 3] == PIXEL_SET;
    }
    static int set_in_column(int x, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++) n += pixel(x, y);
        return n;
    }
    static int set_in_row(int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; x++) n += pixel(x, y);
        return n;
    }
};
