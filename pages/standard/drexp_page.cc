// Dual rate and expo of aileron, elevator or rudder: one rate and one expo per position of the
// function's D/R switch, with the selected line's curve drawn beside them.
#include <cstring>

#include "config/language.h"
#include "core/curves.h"
#include "core/mixer.h"
#include "core/mixer_standard.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// The page shows one function at a time and edits its mixer lines directly in the model. build()
// fetches the lines, checks that there is one per switch position and creates two rows for each,
// the rate and then the expo. Choosing another function runs build() again, which replaces all
// objects on the page while DrExpState keeps the choice. The graph follows the selected row, so it
// looks up the selection each time it is evaluated.
constexpr int MAX_ROWS_SHOWN = 6;

struct DrExpObjs {
    GuiTextSelect function;
    GuiScrollable scrollable;
    GuiLabel caption[MAX_ROWS_SHOWN];
    GuiTextSelect value[MAX_ROWS_SHOWN];
    // The list row behind each visible row; row / 2 is the line, and an even row is the rate, an
    // odd one the expo.
    uint8_t row[MAX_ROWS_SHOWN];
    GuiXYGraph graph;
};

struct DrExpState {
    uint8_t function;  // 0 AIL, 1 ELE, 2 RUD
    Mixer *lines[STD_MAX_LINES];
    int count;
    int32_t raw[SOURCE_COUNT + 1];
    char title[SOURCE_NAME_SIZE];
    char text[SOURCE_NAME_SIZE];
};

DrExpState *st() { return PAGE_State<DrExpState>(); }
DrExpObjs *objs() { return PAGE_Objs<DrExpObjs>(); }

unsigned channel_of(unsigned f) {
    return f == 0   ? mapped_std_channels.aile
           : f == 1 ? mapped_std_channels.elev
                    : mapped_std_channels.rudd;
}
// The switch functions for elevator and rudder must directly follow the one for aileron, in the
// order of `function`.
unsigned switch_of(unsigned f) { return mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL + f]; }

// Declared early because function_cb and build() refer to each other.
void build();

const char *function_cb(GuiObject *, int dir, void *) {
    static constexpr const char *names[3] = {"AIL", "ELE", "RUD"};
    DrExpState *s = st();
    int ch = 0;
    int f = GUI_TextSelectHelper(s->function, 0, 2, dir, 1, 1, &ch);
    if (ch) {
        s->function = static_cast<uint8_t>(f);
        // This removes the very control whose callback is running, so only the page state is used
        // afterwards, not the object.
        build();
    }
    return _tr(names[s->function]);
}

// The line of the selected row, for the graph.
Mixer *selected_line() {
    DrExpObjs *o = objs();
    GuiObject *sel = GUI_GetSelected();
    for (int i = 0; i < MAX_ROWS_SHOWN; i++)
        if (sel == &o->value[i]) return st()->lines[o->row[i] / 2];
    // With the function selector or nothing selected, the graph shows the first line. The entry is
    // null when the channel has no lines.
    return st()->lines[0];
}

int32_t graph_cb(int32_t x, void *) {
    Mixer *m = selected_line();
    // The limit lies just above the largest rate: full travel at 125% is 10000 * 125 / 100 =
    // 12500, so such a curve is drawn without being cut.
    return m ? STDMIX_EvalMixerCb(x, m, 12510, -12510) : 0;
}

const char *value_cb(GuiObject *, int dir, void *data) {
    DrExpState *s = st();
    unsigned row = *static_cast<uint8_t *>(data);
    Mixer *m = s->lines[row / 2];
    int ch = 0;
    if (row % 2 == 0) {
        // The upper limit of 125 still fits the signed byte that holds the scale.
        int v = GUI_TextSelectEdit(m->scalar, 0, 125, dir, 1, 5, &ch);
        if (ch) m->scalar = static_cast<int8_t>(v);
        tfp_snprintf(s->text, sizeof s->text, "%d%%", v);
    } else {
        // A curve of another kind is shown as 0 and stays as it is until the value is edited,
        // which makes it an expo curve.
        int v = GUI_TextSelectEdit(m->curve.type == CURVE_EXPO ? m->curve.points[0] : 0, -100, 100,
                                   dir, 1, 5, &ch);
        if (ch) {
            m->curve.type = CURVE_EXPO;
            m->curve.points[0] = static_cast<int8_t>(v);
            // Both points get the same value. Only the first is read back, so a curve with two
            // different values becomes an even one at the first edit.
            m->curve.points[1] = static_cast<int8_t>(v);
        }
        if (v == 0) return _tr("LIN");
        tfp_snprintf(s->text, sizeof s->text, "%d%%", v);
    }
    if (ch) GUI_Redraw(&objs()->graph);
    return s->text;
}

const char *caption_cb(GuiObject *, const void *data) {
    unsigned row = *static_cast<const uint8_t *>(data);
    // One buffer serves all rows, so a caption is valid only until the next call.
    static char text[SOURCE_NAME_SIZE];
    tfp_snprintf(text, sizeof text, "%s %s", row % 2 == 0 ? _tr("D/R") : _tr("Exp"),
                 row % 2 == 0 ? STDMIX_ModeName(static_cast<int>(row / 2)) : "");
    return text;
}

int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    DrExpObjs *o = objs();
    // Written before the controls are created, because they find their line through this entry
    // after the list has scrolled.
    o->row[relrow] = static_cast<uint8_t>(absrow);
    void *data = &o->row[relrow];
    int h = Display.metrics.line_height;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, h, desc, caption_cb, nullptr, data);
    GUI_CreateTextSelectPlate(&o->value[relrow], 42, y, 32, h, desc, nullptr, value_cb, data);
    return 1;
}

GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    return &objs()->value[relrow];
}

void build() {
    DrExpState *s = st();
    PAGE_RemoveAllObjects();
    DrExpObjs *o = PAGE_NewObjs<DrExpObjs>();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    GUI_CreateTextSelectPlate(&o->function, 0, 0, 60, h, desc, nullptr, function_cb, nullptr);
    s->count = STDMIX_GetMixers(s->lines, channel_of(s->function), STD_MAX_LINES);
    // A three-position switch needs exactly three lines, giving six rows. On a mismatch the
    // function selector stays usable, so the user can still go to another function.
    if (s->count == 0 || s->count != INPUT_NumSwitchPos(switch_of(s->function))) {
        GuiLabel *label = &o->caption[0];
        GUI_CreateLabelBox(label, 0, h + 2, LCD_WIDTH, h, desc, nullptr, nullptr,
                           _tr("Invalid model ini!"));
        GUI_SetSelected(&o->function);
        return;
    }
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, 78, LCD_HEIGHT - top, Display.metrics.line_space,
                         s->count * 2, row_cb, getobj_cb, nullptr, nullptr);
    GUI_CreateXYGraph(&o->graph, 79, top + 1, 48, LCD_HEIGHT - top - 1, -10000, -12510, 10000,
                      12510, 0, 0, graph_cb, nullptr, nullptr, nullptr);
    GUI_SetSelected(&o->function);
}
}  // namespace

void PAGE_DrExpInit(int8_t) {
    STANDARD_Begin();
    DrExpState *s = PAGE_NewState<DrExpState>();
    std::memcpy(s->raw, MIXER_GetInputs(), sizeof s->raw);
    // The state has to exist by now, since build() reads the chosen function from it.
    build();
}

void PAGE_DrExpEvent() {
    DrExpState *s = st();
    DrExpObjs *o = objs();
    if (MIXER_GetCachedInputs(s->raw, 100) && (o->graph.flags & OBJF_USED)) GUI_Redraw(&o->graph);
}
