// Fail-safe: per channel "Off" or the value the receiver holds; a press turns it on or off.
#include "config/language.h"
#include "core/inputs.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// Supplies the value and press callbacks for the shared channel list, both working directly on the
// channel's entry in Model.limits. The press flips the enable flag, and the value can be edited
// only while that flag is set.
const char *failsafe_cb(GuiObject *, int dir, void *data) {
    static char text[SOURCE_NAME_SIZE];
    unsigned ch = *static_cast<uint8_t *>(data);
    if (ch >= NUM_OUT_CHANNELS) return _tr("None");
    Limit &l = Model.limits[ch];
    if (!(l.flags & CH_FAILSAFE_EN)) return _tr("Off");
    int changed = 0;
    int v = GUI_TextSelectEdit(l.failsafe, -125, 125, dir, 1, 5, &changed);
    if (changed) l.failsafe = static_cast<int8_t>(v);
    tfp_snprintf(text, sizeof text, "%d", v);
    return text;
}

void toggle_cb(GuiObject *obj, void *data) {
    unsigned ch = *static_cast<uint8_t *>(data);
    if (ch >= NUM_OUT_CHANNELS) return;
    // Only the flag changes, so the stored value comes back when fail-safe is turned on again.
    Model.limits[ch].flags ^= CH_FAILSAFE_EN;
    GUI_Redraw(obj);
}
}  // namespace

void PAGE_FailSafeInit(int8_t) {
    STANDARD_Begin();
    STANDARD_Init(PAGE_GetName(PG_FAILSAFE), failsafe_cb, toggle_cb);
}
