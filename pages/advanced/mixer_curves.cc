// The curve editor: a copy of one working line's curve, edited point by point over its graph.
// "Save" copies it into the line; Exit leaves the line as it was.
#include <cstring>

#include "config/language.h"
#include "core/curves.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/advanced/mixer_page.h"

namespace {
// Three caption and value slots cover the largest case, a point curve with Smooth, Point and
// Value. Expo and deadband use two and the remaining types one, so code that walks the slots must
// test OBJF_USED first.
struct CurveObjs {
    GuiTextSelect name;
    GuiButton save;
    GuiLabel caption[3];
    GuiTextSelect value[3];
    GuiXYGraph graph;
};

enum CurveRow : uint8_t { CROW_SMOOTH, CROW_POINT, CROW_POSNEG, CROW_VALUE };

MixerPageState *st() { return MIXPAGE_State(); }
CurveObjs *objs() { return PAGE_Objs<CurveObjs>(); }

bool is_point_curve(const Curve &c) { return c.type >= CURVE_3POINT; }
bool is_two_sided(const Curve &c) { return c.type == CURVE_EXPO || c.type == CURVE_DEADBAND; }

// Storage for the callbacks' data pointers, indexed by the enum's own value, so the order here
// must match CurveRow.
constexpr CurveRow row_kinds[4] = {CROW_SMOOTH, CROW_POINT, CROW_POSNEG, CROW_VALUE};

// The byte that the Value row and a graph touch write. Two-sided curves keep the positive or
// shared value in points[0] and the negative one in points[1], chosen by pos_neg (0 symmetric, 1
// positive, 2 negative); other curves use curve_point as the index.
int8_t &edited_point() {
    MixerPageState *s = st();
    if (is_two_sided(s->curve)) return s->curve.points[s->pos_neg == 2 ? 1 : 0];
    return s->curve.points[s->curve_point];
}

void redraw_all() {
    CurveObjs *o = objs();
    for (GuiTextSelect &v : o->value)
        if (v.flags & OBJF_USED) GUI_Redraw(&v);
    GUI_Redraw(&o->graph);
}

// Steps through the point curve types only; for other types the direction is ignored and just the
// name is returned.
const char *name_cb(GuiObject *, int dir, void *) {
    MixerPageState *s = st();
    if (dir && is_point_curve(s->curve)) {
        int ch = 0;
        int t = GUI_TextSelectHelper(s->curve.type, CURVE_3POINT, CURVE_13POINT, dir, 1, 1, &ch);
        if (ch) {
            s->curve.type = static_cast<uint8_t>(t);
            int n = static_cast<int>(CURVE_NumPoints(&s->curve));
            // A type with fewer points may leave the selection past the end: with index 12 and n
            // now 3, it becomes 2. Without this, edited_point would reach a point the curve does
            // not use.
            if (s->curve_point >= n) s->curve_point = static_cast<uint8_t>(n - 1);
            redraw_all();
        }
    }
    return CURVE_GetName(s->text[1], &s->curve);
}

// Serves both drawing and editing: with no change reported it only formats the value. The Point
// and Value rows share text[2], so a returned number lasts until the next of these calls.
const char *value_cb(GuiObject *, int dir, void *data) {
    MixerPageState *s = st();
    char *text = s->text[2];
    int ch = 0;
    switch (*static_cast<const CurveRow *>(data)) {
        case CROW_SMOOTH:
            s->curve.smooth = GUI_TextSelectHelper(s->curve.smooth, 0, 1, dir, 1, 1, &ch);
            if (ch) redraw_all();
            return s->curve.smooth ? _tr("Yes") : _tr("No");
        case CROW_POINT:
            s->curve_point = static_cast<uint8_t>(GUI_TextSelectHelper(
                s->curve_point, 0, static_cast<int>(CURVE_NumPoints(&s->curve)) - 1, dir, 1, 1,
                &ch));
            if (ch) redraw_all();
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", s->curve_point + 1);
            return text;
        case CROW_POSNEG:
            s->pos_neg =
                static_cast<uint8_t>(GUI_TextSelectHelper(s->pos_neg, 0, 2, dir, 1, 1, &ch));
            if (ch) redraw_all();
            return s->pos_neg == 0 ? _tr("Symmetric") : s->pos_neg == 1 ? _tr("Pos") : _tr("Neg");
        case CROW_VALUE: {
            int8_t &p = edited_point();
            bool deadband = s->curve.type == CURVE_DEADBAND;
            // A deadband is stored unsigned in the signed byte and shown in tenths: 200 is held as
            // -56, read back as 200 and printed as "20.0". Reading it without the cast would turn
            // the upper half of the range negative.
            int v = deadband ? GUI_TextSelectEdit(static_cast<uint8_t>(p), 0, 255, dir, 1, 10, &ch)
                             : GUI_TextSelectEdit(p, -100, 100, dir, 1, 5, &ch);
            if (ch) p = static_cast<int8_t>(deadband ? static_cast<uint8_t>(v) : v);
            // Not tied to ch: after a switch to Symmetric, the next call for this row copies the
            // first side over the second even if the value is not edited.
            if (is_two_sided(s->curve) && s->pos_neg == 0) s->curve.points[1] = s->curve.points[0];
            if (ch) GUI_Redraw(&objs()->graph);
            if (deadband) {
                tfp_snprintf(text, SOURCE_NAME_SIZE, "%d.%d", v / 10, v % 10);
            } else {
                tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            }
            return text;
        }
    }
    return "";
}

const char *caption_cb(GuiObject *, const void *data) {
    switch (*static_cast<const CurveRow *>(data)) {
        case CROW_SMOOTH: return _tr("Smooth");
        case CROW_POINT: return _tr("Point");
        case CROW_POSNEG: return _tr("Pos/Neg");
        case CROW_VALUE: return _tr("Value");
    }
    return "";
}

// The line's source inversion mirrors what the curve sees.
bool inverted() { return st()->setup.mixer[st()->curve_line].src & SOURCE_INVERT; }

int32_t graph_cb(int32_t x, void *) { return CURVE_Evaluate(inverted() ? -x : x, &st()->curve); }

// Gives the graph the position of one curve point, or 0 when there are no more. Points are spread
// evenly over -10000..10000: with n = 5, index 1 lies at -5000, and a stored 50 gives y = 5000.
int graph_point_cb(int32_t *x, int32_t *y, int index, void *) {
    const Curve &c = st()->curve;
    if (!is_point_curve(c)) return 0;
    int n = static_cast<int>(CURVE_NumPoints(&c));
    if (index >= n) return 0;
    int32_t px = -10000 + 20000 * index / (n - 1);
    *x = inverted() ? -px : px;
    *y = c.points[index] * 100;
    return 1;
}

// Turns a touch into a point selection and a new value. An inverted source mirrors x first,
// undoing the mirroring that graph_point_cb applies, so that the touched point is the one
// selected.
int graph_touch_cb(int32_t x, int32_t y, void *) {
    MixerPageState *s = st();
    if (inverted()) x = -x;
    int v = y / 100;
    v = v > 100 ? 100 : v < -100 ? -100 : v;
    if (is_point_curve(s->curve)) {
        int n = static_cast<int>(CURVE_NumPoints(&s->curve));
        int step = 20000 / (n - 1);
        // Half a step is added to round to the nearest point: with n = 5 the step is 5000, and x =
        // -2000 gives 10500 / 5000 = 2, the middle point. The clamp below covers touches beyond
        // either end.
        int idx = (x + 10000 + step / 2) / step;
        s->curve_point = static_cast<uint8_t>(idx < 0 ? 0 : idx >= n ? n - 1 : idx);
    }
    // A deadband holds unsigned tenths, not a height on the graph, so a touch does not change it.
    if (s->curve.type != CURVE_DEADBAND) edited_point() = static_cast<int8_t>(v);
    if (is_two_sided(s->curve) && s->pos_neg == 0) s->curve.points[1] = s->curve.points[0];
    redraw_all();
    return 1;
}

// Writes to the working copy in setup, not to the model.
void store() {
    MixerPageState *s = st();
    s->setup.mixer[s->curve_line].curve = s->curve;
}

void save_cb(GuiObject *, const void *) {
    store();
    st()->curve_return();
}

const char *save_text_cb(GuiObject *, const void *) { return _tr("Save"); }

// Exit drops the edited copy by returning without store(). A long Enter must store() before
// MIXPAGE_Save, or the curve edits would not be in the setup being saved.
unsigned curve_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 0;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        st()->curve_return();
        return 1;
    }
    if (MIXPAGE_TakeLongEnter(buttons, flags)) {
        store();
        MIXPAGE_Save();
        return 1;
    }
    return 0;
}
}  // namespace

// Needs the curve screen to be showing, since it takes the page's objects to be CurveObjs.
void MIXPAGE_RedrawCurveGraph() { GUI_Redraw(&objs()->graph); }

// Opens the editor on setup.mixer[line]; return_cb is called on Save and on Exit and has to build
// the next screen. The curve state is filled in before the widgets are created because their
// callbacks read it.
void MIXPAGE_EditCurves(uint8_t line, void (*return_cb)()) {
    MixerPageState *s = st();
    s->curve_line = line;
    s->curve = s->setup.mixer[line].curve;
    s->curve_point = 0;
    s->curve_return = return_cb;
    // Equal sides open as Symmetric; differing ones open on the positive side, since Symmetric
    // would overwrite the negative value.
    s->pos_neg = s->curve.points[0] == s->curve.points[1] ? 0 : 1;
    PAGE_RemoveAllObjects();
    PAGE_SetModal(1);
    PAGE_SetActionCB(curve_action_cb);
    s->screen = MIXSCREEN_CURVE;
    CurveObjs *o = PAGE_NewObjs<CurveObjs>();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    GUI_CreateTextSelectPlate(&o->name, 0, 0, 70, h, desc, nullptr, name_cb, nullptr);
    if (!is_point_curve(s->curve)) GUI_TextSelectEnable(&o->name, 0);
    GUI_CreateButtonPlateText(&o->save, 90, 0, 38, h, desc, save_text_cb, save_cb, nullptr);
    CurveRow rows[3];
    int n = 0;
    if (is_point_curve(s->curve)) {
        rows[n++] = CROW_SMOOTH;
        rows[n++] = CROW_POINT;
    } else if (is_two_sided(s->curve)) {
        rows[n++] = CROW_POSNEG;
    }
    rows[n++] = CROW_VALUE;
    int top = Display.metrics.header_height;
    for (int i = 0; i < n; i++) {
        int y = top + i * Display.metrics.line_space;
        // The pointer goes into row_kinds and not into rows, which is gone when this function
        // returns while the widgets still use their data.
        void *data = const_cast<CurveRow *>(&row_kinds[rows[i]]);
        GUI_CreateLabelBox(&o->caption[i], 0, y, 0, h, desc, caption_cb, nullptr, data);
        GUI_CreateTextSelectPlate(&o->value[i], 32, y, 42, h, desc, nullptr, value_cb, data);
    }
    GUI_CreateXYGraph(&o->graph, 77, top + 1, 50, LCD_HEIGHT - top - 1, -10000, -10000, 10000,
                      10000, 0, 0, graph_cb, graph_point_cb, graph_touch_cb, nullptr);
    PAGE_SelectFirstObject();
}
