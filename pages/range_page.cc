// The range test: the running protocol sends at its lowest power until Enter is pressed again
// or the page is left, so that the link can be checked from a distance.
#include "config/language.h"
#include "config/model.h"
#include "core/misc.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/radio_pages.h"
#include "protocol/protocol.h"

namespace {
constexpr int TEXT_X = 0, TEXT_Y = 15, TEXT_W = 128, TEXT_H = 49;

constexpr const char *power_names[TXPOWER_LAST] = {
    "100uW", "300uW", "1mW", "3mW", "10mW", "30mW", "100mW", "150mW",
};

struct RangeObjs {
    GuiLabel text;
};

struct RangeState {
    int32_t testing;
    TxPower saved_power;
    uint8_t possible;
};

RangeState *state() { return PAGE_State<RangeState>(); }

const char *text_cb(GuiObject *, const void *) {
    RangeState *st = state();
    if (!st->possible) return _tr("No range test possible.");
    if (!st->testing) return _tr("Press ENT to start test.");
    tfp_snprintf(tempstring, sizeof tempstring, "%s %s\n%s %s\n%s", _tr("Power reduced to"),
                 power_names[Model.tx_power % TXPOWER_LAST], _tr("from"),
                 power_names[st->saved_power % TXPOWER_LAST], _tr("Press ENT to stop test."));
    return tempstring;
}

unsigned exit_buttons(uint32_t buttons, unsigned flags) {
    if (!(flags & BUTTON_RELEASE) && (buttons & CHAN_ButtonMask(BUT_EXIT))) {
        PAGE_ChangeByID(PG_MENU, -1);  // back to the menu the page was opened from
    }
    return 1;
}

unsigned range_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) return exit_buttons(buttons, flags);
    if (state()->possible && (buttons & CHAN_ButtonMask(BUT_ENTER))) RANGE_test(!state()->testing);
    return 1;
}

void show_page() {
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PG_RANGE));
    RangeObjs *o = PAGE_NewObjs<RangeObjs>();
    GUI_CreateLabelBox(&o->text, TEXT_X, TEXT_Y, TEXT_W, TEXT_H, &Display.label[LABEL_DEFAULT],
                       text_cb, nullptr, nullptr);
}
}  // namespace

void PAGE_RangeInit(int8_t) {
    PAGE_SetModal(0);
    PAGE_SetActionCB(range_action_cb);
    RangeState *st = PAGE_NewState<RangeState>();
    st->testing = 0;
    st->saved_power = Model.tx_power;
    st->possible = PROTOCOL_HasPowerAmp(Model.protocol) && Model.tx_power != TXPOWER_100uW;
    show_page();
}

void PAGE_RangeExit() { RANGE_test(0); }

void RANGE_test(int on) {
    // The state lives in the page area: only the range page may change it.
    if (PAGE_GetID() != PG_RANGE) return;
    RangeState *st = state();
    if ((on != 0) == (st->testing != 0)) return;
    if (on) {
        st->saved_power = Model.tx_power;
        Model.tx_power = TXPOWER_100uW;
    } else {
        Model.tx_power = st->saved_power;
    }
    st->testing = on != 0;
    show_page();
}
