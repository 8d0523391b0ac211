// Travel adjust: the negative and positive output scale of each channel. A scale beyond the
// channel's range limit raises the limit with it; a limit set wider is left alone.
#include "config/language.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// Lists the model's channels with a "Down" and an "Up" selector that write straight to the
// channel's limits. row_cb stores the channel number in a byte of the slot, and the name and both
// selectors read it from there. A negative scale of 0 means that the positive scale serves both
// directions, so the two callbacks have to take care of that case when one side changes.
constexpr int MAX_ROWS_SHOWN = 8;

struct TravelObjs {
    GuiLabel down_head;
    GuiLabel up_head;
    GuiScrollable scrollable;
    GuiLabel name[MAX_ROWS_SHOWN];
    GuiTextSelect down[MAX_ROWS_SHOWN];
    GuiTextSelect up[MAX_ROWS_SHOWN];
    uint8_t channel[MAX_ROWS_SHOWN];
};

// The larger of the two: limit 150 with scale 160 gives 160, and limit 175 with scale 120 stays
// 175. Scales end at 175, so the result fits the byte.
uint8_t raised(uint8_t limit, int scale) {
    return static_cast<uint8_t>(scale > limit ? scale : limit);
}

const char *down_cb(GuiObject *, int dir, void *data) {
    static char text[SOURCE_NAME_SIZE];
    Limit &l = Model.limits[*static_cast<uint8_t *>(data)];
    int cur = l.scalar_neg ? l.scalar_neg : l.scalar;
    int ch = 0;
    // Edited as a negative number, so a step up shrinks the travel: 100 is shown as -100, and one
    // small step up stores 99. The range ends at -1, which keeps an edit from storing the 0 that
    // means "use the positive scale".
    int v = -GUI_TextSelectEdit(-cur, -175, -1, dir, 1, 5, &ch);
    if (ch) {
        l.scalar_neg = static_cast<uint8_t>(v);
        // The lower limit is held as a size without sign, like the scale, so the two compare
        // directly.
        l.min = raised(l.min, v);
    }
    tfp_snprintf(text, sizeof text, "%d", -v);
    return text;
}

const char *up_cb(GuiObject *, int dir, void *data) {
    static char text[SOURCE_NAME_SIZE];
    Limit &l = Model.limits[*static_cast<uint8_t *>(data)];
    int ch = 0;
    int v = GUI_TextSelectEdit(l.scalar, 1, 175, dir, 1, 5, &ch);
    if (ch) {
        // Must come before the new scale is stored: with 100 and no negative scale, a step to 101
        // first puts 100 into scalar_neg.
        if (l.scalar_neg == 0) l.scalar_neg = l.scalar;  // "Down" stays as it was
        l.scalar = static_cast<uint8_t>(v);
        l.max = raised(l.max, v);
    }
    tfp_snprintf(text, sizeof text, "+%d", v);
    return text;
}

int row_cb(int absrow, int relrow, int y, void *) {
    // Slots past the arrays are refused, as row_cb would otherwise write beyond them.
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    TravelObjs *o = PAGE_Objs<TravelObjs>();
    o->channel[relrow] = static_cast<uint8_t>(absrow);
    void *data = &o->channel[relrow];
    int h = Display.metrics.line_height;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->name[relrow], 0, y, 0, h, desc, STDMIX_channelname_cb, nullptr, data);
    GUI_CreateTextSelectPlate(&o->down[relrow], 50, y, 36, h, desc, nullptr, down_cb, data);
    GUI_CreateTextSelectPlate(&o->up[relrow], 87, y, 36, h, desc, nullptr, up_cb, data);
    // Two selectable objects per row, which getobj_cb returns as columns 0 and 1.
    return 2;
}

GuiObject *getobj_cb(int relrow, int col, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    TravelObjs *o = PAGE_Objs<TravelObjs>();
    return col == 0 ? &o->down[relrow] : &o->up[relrow];
}

const char *text_cb(GuiObject *, const void *data) { return _tr(static_cast<const char *>(data)); }
}  // namespace

void PAGE_TravelAdjInit(int8_t) {
    STANDARD_Begin();
    TravelObjs *o = PAGE_NewObjs<TravelObjs>();
    PAGE_ShowHeader(PAGE_GetName(PG_TRAVELADJ));
    int h = Display.metrics.line_height;
    // Placed at the top of the screen, in the header, above the selector columns that row_cb puts
    // at x 50 and 87.
    GUI_CreateLabelBox(&o->down_head, 56, 0, 0, h, &Display.label[LABEL_DEFAULT], text_cb, nullptr,
                       "Down");
    GUI_CreateLabelBox(&o->up_head, 98, 0, 0, h, &Display.label[LABEL_DEFAULT], text_cb, nullptr,
                       "Up");
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, Model.num_channels, row_cb, getobj_cb, nullptr,
                         nullptr);
}
