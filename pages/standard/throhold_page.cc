// Throttle hold: the safety switch of the throttle channel, on while the hold switch has left
// its first position, and the value the throttle holds then.
#include "config/language.h"
#include "core/mixer_standard.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// The safe value's range, the same as the limits editor gives the channel's safety override.
constexpr int HOLD_MIN = -150;
constexpr int HOLD_MAX = 150;

struct HoldObjs {
    GuiLabel caption[2];
    GuiTextSelect value[2];
};

// Looked up anew on each call, so it follows the mapping; mapped_std_channels.thro must be a valid
// channel index.
Limit &thro() { return Model.limits[mapped_std_channels.thro]; }

const char *hold_cb(GuiObject *, int dir, void *) {
    Limit &l = thro();
    int ch = 0;
    // There is no separate on/off field: a nonzero safetysw is what counts as on.
    int on = GUI_TextSelectHelper(l.safetysw != 0, 0, 1, dir, 1, 1, &ch);
    if (ch) {
        unsigned sw = mapped_std_channels.switches[SWITCHFUNC_HOLD];
        // Switching on needs an assigned hold switch. With none, 0 is stored and the selector
        // reads Off again. The inverted first position is what makes the hold act in the other
        // positions.
        l.safetysw = on && sw ? static_cast<uint8_t>(INPUT_GetFirstSwitch(sw) | SOURCE_INVERT) : 0;
        // A value of 0 counts as not yet set and becomes -110 when the hold is switched on, while
        // -95 would be kept. A 0 chosen afterwards stays until the hold is next switched on.
        if (l.safetysw && l.safetyval == 0) l.safetyval = -110;
        // The second row shows Off or the value depending on this setting, so it has to be drawn
        // again.
        GUI_Redraw(&PAGE_Objs<HoldObjs>()->value[1]);
    }
    return l.safetysw ? _tr("On") : _tr("Off");
}

const char *position_cb(GuiObject *, int dir, void *) {
    static char text[SOURCE_NAME_SIZE];
    Limit &l = thro();
    // Returning before the edit leaves the stored value untouched while the hold is off.
    if (!l.safetysw) return _tr("Off");
    int ch = 0;
    int v = GUI_TextSelectEdit(l.safetyval, HOLD_MIN, HOLD_MAX, dir, 1, 5, &ch);
    if (ch) l.safetyval = static_cast<int16_t>(v);
    tfp_snprintf(text, sizeof text, "%d", v);
    return text;
}

const char *text_cb(GuiObject *, const void *data) { return _tr(static_cast<const char *>(data)); }
}  // namespace

void PAGE_ThroHoldInit(int8_t) {
    STANDARD_Begin();
    HoldObjs *o = PAGE_NewObjs<HoldObjs>();
    PAGE_ShowHeader(PAGE_GetName(PG_THROHOLD));
    int top = Display.metrics.header_height;
    int h = Display.metrics.line_height;
    int sp = Display.metrics.line_space;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->caption[0], 0, top, 0, h, desc, text_cb, nullptr, "Thr hold");
    GUI_CreateTextSelectPlate(&o->value[0], 68, top, 55, h, desc, nullptr, hold_cb, nullptr);
    GUI_CreateLabelBox(&o->caption[1], 0, top + sp, 0, h, desc, text_cb, nullptr, "Hold position");
    GUI_CreateTextSelectPlate(&o->value[1], 68, top + sp, 55, h, desc, nullptr, position_cb,
                              nullptr);
}
