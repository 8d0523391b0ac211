#pragma once
// Pages on the headless target: the shipped data folder, the start-up of the user interface as
// the firmware does it, and the main loop's work driven by hand: buttons, user-interface ticks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/battery.h"
#include "core/buttons.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "core/timer.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "protocol/protocol.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"
#include "tests/support/ui_start.h"

class PageTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        folder_ = std::make_unique<DataFolder>(DataFolder::SHIPPED);
        CONFIG_LoadTx();
        CONFIG_ReadDisplay();
        load_model(1);
        LCD_SetFont(Display.label[LABEL_DEFAULT].font);
        LCD_SetFontColor(Display.label[LABEL_DEFAULT].font_color);
        GUI_HandleButtons(1);
        MIXER_Init();
        rest_inputs();
        PAGE_Init();
    }
    void TearDown() override { folder_.reset(); }

    void load_model(unsigned n) {
        CONFIG_ReadModel(n);
        MIXER_Init();
        MIXER_CalcChannels();
    }

    // The inputs as the emulator's window has them at start: sticks centred, the throttle
    // (input 2 in stick mode 2) at the bottom, every switch at its position 0.
    static void rest_inputs() {
        for (int i = 1; i <= INPUT_COUNT; i++) headless::set_input(i, 0);
        ui_rest_inputs();
        MIXER_CalcChannels();
    }

    // One button scan with `mask` held (after `ms` of virtual time).
    void scan(uint32_t mask, uint32_t ms = 20) {
        headless::advance_ms(ms);
        headless::set_buttons(mask);
        BUTTON_Handler();
    }
    // Press and release, then the screen is refreshed.
    void click(int button) {
        scan(CHAN_ButtonMask(button));
        scan(0);
        GUI_RefreshScreen();
    }
    void clicks(int button, int count) {
        for (int i = 0; i < count; i++) click(button);
    }
    // Held until the first long-press event, then released.
    void long_press(int button) {
        scan(CHAN_ButtonMask(button));
        scan(CHAN_ButtonMask(button), 510);
        scan(0);
        GUI_RefreshScreen();
    }
    // The work of one user-interface tick of the main loop.
    void tick() {
        headless::advance_ms(100);
        MIXER_CalcChannels();
        PAGE_Event();
        PROTOCOL_CheckDialogs();
        TIMER_Update();
        GUI_RefreshScreen();
    }
    void ticks(int count) {
        for (int i = 0; i < count; i++) tick();
    }
    void show(unsigned page, int8_t argument = 0) {
        PAGE_ChangeByID(page, argument);
        GUI_RefreshScreen();
    }

    // What a label or button shows.
    static std::string text_of(GuiObject *obj) {
        if (!obj) return "(none)";
        if (obj->type == OBJ_LABEL) {
            auto *label = static_cast<GuiLabel *>(obj);
            const char *t = label->text_callback ? label->text_callback(label, label->cb_data)
                                                 : static_cast<const char *>(label->cb_data);
            return t ? t : "";
        }
        return "(not a label)";
    }
    // The text of a selector or button, or of a label.
    static std::string widget_text(GuiObject *obj) {
        if (!obj) return "(none)";
        if (obj->type == OBJ_TEXTSELECT) {
            auto *s = static_cast<GuiTextSelect *>(obj);
            return s->value_callback(s, 0, s->cb_data);
        }
        if (obj->type == OBJ_BUTTON) {
            auto *b = static_cast<GuiButton *>(obj);
            return b->text_callback(b, b->cb_data);
        }
        return text_of(obj);
    }
    static std::string selected_text() { return text_of(GUI_GetSelected()); }
    // The page's first scrolling container.
    static GuiScrollable *container() {
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == OBJ_SCROLLABLE) return static_cast<GuiScrollable *>(o);
        return nullptr;
    }
    // The header is the first object of a page.
    static std::string header_text() { return text_of(objHEAD); }
    // Objects of the main list, in order.
    static std::vector<GuiObject *> objects() {
        std::vector<GuiObject *> list;
        for (GuiObject *o = objHEAD; o; o = o->next) list.push_back(o);
        return list;
    }
    static std::string dialog_text() {
        if (!objDIALOG) return "(no dialog)";
        auto *d = static_cast<GuiDialog *>(objDIALOG);
        return d->string_cb ? d->string_cb(d, d->cbData) : static_cast<const char *>(d->cbData);
    }

    // The texts of a menu's rows, read by moving the selection down until it wraps.
    std::vector<std::string> rows_by_moving_down() {
        std::vector<std::string> rows;
        std::string first = selected_text();
        rows.push_back(first);
        for (int i = 0; i < 40; i++) {
            click(BUT_DOWN);
            std::string now = selected_text();
            if (now == first) break;
            rows.push_back(now);
        }
        return rows;
    }

    std::unique_ptr<DataFolder> folder_;
};
