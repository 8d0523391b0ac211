// Switch assignment: the switch of each standard function, edited on a copy and stored by ENT,
// which lays out every function's lines again for its switch.
#include "config/language.h"
#include "core/mixer.h"
#include "core/mixer_standard.h"
#include "core/music.h"
#include "display/lcd.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// Shows a row per standard function and lets the user choose its switch. PAGE_SwitchAssignInit
// copies the mapped switches into the page state, and value_cb edits that copy alone, so leaving
// without ENT drops the edits. ENT reaches action_cb, which writes the copy back to the mapping
// and then calls STDMIXER_SaveSwitches. The captions are indexed by switch function and must keep
// the order of that enum.
constexpr const char *captions[SWITCHFUNC_LAST] = {"Fly mode",     "Thr hold",     "Gyro sense",
                                                   "D/R&Exp -AIL", "D/R&Exp -ELE", "D/R&Exp -RUD"};
constexpr int MAX_ROWS_SHOWN = 6;

struct AssignObjs {
    GuiScrollable scrollable;
    GuiLabel caption[MAX_ROWS_SHOWN];
    GuiTextSelect value[MAX_ROWS_SHOWN];
    // The function shown in each slot. The callbacks hold pointers to these bytes, so row_cb
    // rebinds a slot by writing a new number here.
    uint8_t row[MAX_ROWS_SHOWN];
};

struct AssignState {
    uint8_t switches[SWITCHFUNC_LAST];
    char text[MAX_ROWS_SHOWN][SOURCE_NAME_SIZE];
};

AssignState *st() { return PAGE_State<AssignState>(); }

const char *value_cb(GuiObject *, int dir, void *data) {
    unsigned row = *static_cast<uint8_t *>(data);
    AssignState *s = st();
    if (dir) {
        // Only switches: past the last one it comes round to the first, and back.
        unsigned next = INPUT_SelectAbbrevSource(s->switches[row], dir);
        // A source above INPUT_COUNT goes to SRC_RUD_DR0, and one below SRC_RUD_DR0 goes to what
        // INPUT_GetFirstSwitch makes of the last input, so sticks and other sources can't be
        // stored.
        if (next > INPUT_COUNT) next = SRC_RUD_DR0;
        if (next < SRC_RUD_DR0) next = INPUT_GetFirstSwitch(INPUT_COUNT);
        s->switches[row] = static_cast<uint8_t>(next);
    }
    return INPUT_SourceNameAbbrevSwitch(s->text[row], s->switches[row]);
}

const char *caption_cb(GuiObject *, const void *data) {
    return _tr(captions[*static_cast<const uint8_t *>(data)]);
}

int row_cb(int absrow, int relrow, int y, void *) {
    // The slot arrays have MAX_ROWS_SHOWN entries, so a further row must not be built.
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    AssignObjs *o = PAGE_Objs<AssignObjs>();
    o->row[relrow] = static_cast<uint8_t>(absrow);
    void *data = &o->row[relrow];
    int h = Display.metrics.line_height;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, h, desc, caption_cb, nullptr, data);
    GUI_CreateTextSelectPlate(&o->value[relrow], 70, y, 53, h, desc, nullptr, value_cb, data);
    return 1;
}

GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    return &PAGE_Objs<AssignObjs>()->value[relrow];
}

unsigned action_cb(uint32_t buttons, unsigned flags, void *data) {
    // Saves on the press; the release of the same button goes on to the exit handler and doesn't
    // save again.
    if (!(flags & BUTTON_RELEASE) && (flags & BUTTON_PRESS) &&
        (buttons & CHAN_ButtonMask(BUT_ENTER))) {
        MUSIC_Play(MUSIC_SAVING);
        AssignState *s = st();
        // The mapping must be complete before STDMIXER_SaveSwitches, which takes no arguments.
        for (int i = 0; i < SWITCHFUNC_LAST; i++) mapped_std_channels.switches[i] = s->switches[i];
        Limit &thro = Model.limits[mapped_std_channels.thro];
        // A throttle hold that is on moves to the new hold switch; one that is off has 0 here and
        // stays off.
        if (thro.safetysw)
            thro.safetysw = static_cast<uint8_t>(
                INPUT_GetFirstSwitch(s->switches[SWITCHFUNC_HOLD]) | SOURCE_INVERT);
        STDMIXER_SaveSwitches();
        return 1;
    }
    return PAGE_ExitToMenu_cb(buttons, flags, data);
}
}  // namespace

void PAGE_SwitchAssignInit(int8_t) {
    STANDARD_Begin();
    PAGE_SetActionCB(action_cb);
    AssignObjs *o = PAGE_NewObjs<AssignObjs>();
    AssignState *s = PAGE_NewState<AssignState>();
    // Runs before the copy is taken, so the page starts from the mapping as this call leaves it.
    STDMIXER_InitSwitches();
    // The mask drops flag bits such as the inversion, and the rest is brought to the switch's
    // first position, where stepping starts.
    for (int i = 0; i < SWITCHFUNC_LAST; i++)
        s->switches[i] = static_cast<uint8_t>(
            INPUT_GetFirstSwitch(mapped_std_channels.switches[i] & SOURCE_MASK));
    PAGE_ShowHeader(_tr("Press ENT to change"));
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, SWITCHFUNC_LAST, row_cb, getobj_cb, nullptr,
                         nullptr);
}
