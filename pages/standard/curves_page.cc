// Throttle and pitch curves: nine points per flight mode (and the throttle-hold pitch), each
// inner point set by hand or filled in between its hand-set neighbours.
#include <cstring>

#include "config/language.h"
#include "core/curves.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "core/mixer_standard.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/dialogs.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// Edits the curves of the mixer lines on the throttle or pitch channel, one line per flight mode
// and, for pitch, an optional last line for the hold. Each edit reads the nine points of the shown
// line, refills the points not set by hand, stores the result in the model and redraws. Which
// points are set by hand is known only to the page state: marks() derives it from the curve on
// first use and keeps it while the page is open. Line pointers go stale when the hold is switched,
// so refresh_lines must follow.
constexpr int NUM_POINTS = 9;
// Also the index of the hold in by_hand and known, behind the up to three flight modes.
constexpr int MODE_HOLD = 3;
constexpr uint16_t ENDS = 1u | (1u << (NUM_POINTS - 1));  // "L" and "H" are always set by hand

struct CurvesObjs {
    GuiTextSelect mode;
    GuiTextSelect hold;
    GuiLabel caption[NUM_POINTS];
    GuiTextSelect point[NUM_POINTS];
    uint8_t index[NUM_POINTS];
    GuiXYGraph graph;
    GuiLabel invalid;
};

struct CurvesState {
    uint8_t pitch;  // the pitch page, else the throttle page
    uint8_t mode;   // flight mode position, or MODE_HOLD
    uint8_t hold;   // the pitch channel has a hold line
    // Per mode, bit j is set when point j is set by hand; bits 0 and 8 are the ends.
    uint16_t by_hand[4];
    uint8_t known[4];  // by_hand taken from the curve
    // Pointers into Model.mixers in list order, flight modes first and the hold line last.
    Mixer *lines[STD_MAX_LINES];
    int count;
    int num_modes;
    int32_t raw[SOURCE_COUNT + 1];
    char text[SOURCE_NAME_SIZE];
    Mixer hold_line;  // the hold line switched off on this visit, for switching it on again
    uint8_t hold_kept;
};

CurvesState *st() { return PAGE_State<CurvesState>(); }
CurvesObjs *objs() { return PAGE_Objs<CurvesObjs>(); }

unsigned channel() { return st()->pitch ? mapped_std_channels.pitch : mapped_std_channels.thro; }

// The line of the shown mode, or null when the hold is shown but switched off. Callers have to
// check for null before they use the curve.
Mixer *line() {
    CurvesState *s = st();
    if (s->mode == MODE_HOLD) return s->hold ? s->lines[s->count - 1] : nullptr;
    return s->mode < s->count ? s->lines[s->mode] : nullptr;
}

// The nine points of a curve; another kind is sampled at the nine inputs.
void read_points(const Curve &c, int8_t *p) {
    for (int j = 0; j < NUM_POINTS; j++) {
        if (c.type == CURVE_9POINT) {
            p[j] = c.points[j];
        } else {
            // The inputs run from -10000 to 10000 in steps of 2500, so j = 4 is the centre;
            // dividing by 100 brings the result to the range of the points.
            p[j] = static_cast<int8_t>(CURVE_Evaluate(-10000 + 2500 * j, &c) / 100);
        }
    }
}

// Fills each gap between two hand-set points with a straight line and leaves the hand-set points
// alone. From -100 at point 0 to 0 at point 4, points 1 to 3 become -75, -50 and -25. Fractions
// are cut off towards zero.
void interpolate(int8_t *p, uint16_t by_hand) {
    int c = 0;
    for (int i = 1; i < NUM_POINTS; i++) {
        // The last point closes a gap even if its bit is not set, so no point at the end is left
        // unfilled.
        if (!(by_hand & (1u << i)) && i != NUM_POINTS - 1) continue;
        for (int j = c + 1; j < i; j++)
            p[j] = static_cast<int8_t>(p[c] + (p[i] - p[c]) * (j - c) / (i - c));
        c = i;
    }
}

// A shaped curve keeps its shape: every inner point that the filling would change counts as
// set by hand.
uint16_t marks_of(const int8_t *p) {
    uint16_t by_hand = ENDS;
    // Each round marks the first point from the left that the filling gets wrong. For 0 0 0 0 0 25
    // 50 75 100 this marks points 1, 2, 3 and 4 in turn, after which 25, 50 and 75 come out right.
    // A marked point always matches, so the seven inner points need at most seven rounds and one
    // more to finish.
    for (int round = 0; round < NUM_POINTS; round++) {
        int8_t q[NUM_POINTS];
        std::memcpy(q, p, sizeof q);
        interpolate(q, by_hand);
        int j = 1;
        while (j < NUM_POINTS - 1 && q[j] == p[j]) j++;
        if (j == NUM_POINTS - 1) break;
        by_hand = static_cast<uint16_t>(by_hand | (1u << j));
    }
    return by_hand;
}

// The marks are kept rather than derived each time, because a point set by hand may happen to lie
// on the straight line and would lose its mark. The result is a reference, so that point_press_cb
// can flip a bit in place.
uint16_t &marks() {
    CurvesState *s = st();
    if (!s->known[s->mode] && line()) {
        int8_t p[NUM_POINTS];
        read_points(line()->curve, p);
        s->by_hand[s->mode] = marks_of(p);
        s->known[s->mode] = 1;
    }
    return s->by_hand[s->mode];
}

// Turns any other kind of curve into a nine-point one, so the first edit replaces it by its
// sampled points. There must be a line.
void store(const int8_t *p) {
    Mixer *m = line();
    m->curve.type = CURVE_9POINT;
    std::memcpy(m->curve.points, p, NUM_POINTS);
}

void redraw_points() {
    CurvesObjs *o = objs();
    for (int j = 0; j < NUM_POINTS; j++) {
        // Points and graph are touched only once they have been created.
        if (!(o->point[j].flags & OBJF_USED)) continue;
        // Filled-in points cannot be edited, but a press still makes them hand-set.
        GUI_TextSelectEnable(&o->point[j], line() && (marks() & (1u << j)));
        GUI_SetHidden(&o->point[j], line() == nullptr);
        GUI_SetHidden(&o->caption[j], line() == nullptr);
        GUI_Redraw(&o->point[j]);
    }
    if (o->graph.flags & OBJF_USED) {
        GUI_SetHidden(&o->graph, line() == nullptr);
        GUI_Redraw(&o->graph);
    }
}

const char *point_cb(GuiObject *, int dir, void *data) {
    CurvesState *s = st();
    unsigned j = *static_cast<uint8_t *>(data);
    Mixer *m = line();
    if (!m) return "";
    int8_t p[NUM_POINTS];
    read_points(m->curve, p);
    // A filled-in point is not changed here, since the next filling would overwrite the value.
    if (dir && (marks() & (1u << j))) {
        int ch = 0;
        p[j] = static_cast<int8_t>(GUI_TextSelectHelper(p[j], -100, 100, dir, 1, 5, &ch));
        if (ch) {
            // The filled-in points on both sides follow the moved one, so the whole curve is
            // stored and redrawn.
            interpolate(p, marks());
            store(p);
            redraw_points();
        }
    }
    tfp_snprintf(s->text, sizeof s->text, "%d", p[j]);
    return s->text;
}

void point_press_cb(GuiObject *, void *data) {
    unsigned j = *static_cast<uint8_t *>(data);
    if (j == 0 || j == NUM_POINTS - 1 || !line()) return;
    // The mark is flipped before the filling: a point that becomes hand-set keeps its value, while
    // one that is released moves onto the line between its neighbours.
    marks() ^= static_cast<uint16_t>(1u << j);
    int8_t p[NUM_POINTS];
    read_points(line()->curve, p);
    interpolate(p, marks());
    store(p);
    redraw_points();
}

const char *mode_cb(GuiObject *, int dir, void *) {
    CurvesState *s = st();
    int last = s->pitch ? MODE_HOLD : s->num_modes - 1;
    int ch = 0;
    int m = GUI_TextSelectHelper(s->mode, 0, last, dir, 1, 1, &ch);
    // The flight modes past the switch's positions are skipped on the way to the hold.
    if (ch && m < MODE_HOLD && m >= s->num_modes) m = dir > 0 ? MODE_HOLD : s->num_modes - 1;
    if (ch) {
        s->mode = static_cast<uint8_t>(m);
        GUI_TextSelectEnable(&objs()->hold, s->mode == MODE_HOLD);
        GUI_Redraw(&objs()->hold);
        redraw_points();
    }
    return STDMIX_ModeName(s->mode);
}

void refresh_lines() {
    CurvesState *s = st();
    s->count = STDMIX_GetMixers(s->lines, channel(), STD_MAX_LINES);
}

const char *hold_cb(GuiObject *, int dir, void *) {
    CurvesState *s = st();
    if (s->mode != MODE_HOLD) return "";
    int ch = 0;
    int on = GUI_TextSelectHelper(s->hold, 0, 1, dir, 1, 1, &ch);
    if (ch) {
        // The lines are copied because s->lines points into the model, which MIXER_SetMixers is
        // about to change.
        Mixer lines[STD_MAX_LINES];
        int n = s->num_modes;
        for (int i = 0; i < n; i++) lines[i] = *s->lines[i];
        if (on) {
            // The new line starts as the one switched off earlier on this visit, else as a copy of
            // the first flight mode's. It goes last, where line() looks for it.
            lines[n] = s->hold_kept ? s->hold_line : lines[0];
            lines[n].sw = static_cast<uint8_t>(
                INPUT_GetFirstSwitch(mapped_std_channels.switches[SWITCHFUNC_HOLD]) |
                SOURCE_INVERT);
            n++;
        } else if (s->hold) {
            s->hold_line = *s->lines[s->count - 1];
            s->hold_kept = 1;
        }
        // On failure s->hold and the line pointers stay as they were, and the old setting is shown
        // again.
        if (!MIXER_SetMixers(lines, n)) {
            PAGE_ShowWarning(nullptr, _tr("No room for\nthese mixers"));
            return s->hold ? _tr("On") : _tr("Off");
        }
        s->hold = static_cast<uint8_t>(on);
        // The hold line may now have another curve, so its marks are derived anew. The pointers
        // are refreshed before redraw_points uses them.
        s->known[MODE_HOLD] = 0;
        refresh_lines();
        redraw_points();
    }
    return s->hold ? _tr("On") : _tr("Off");
}

int32_t graph_cb(int32_t x, void *) {
    Mixer *m = line();
    return m ? STDMIX_EvalMixerCb(x, m, 10000, -10000) : 0;
}

const char *caption_cb(GuiObject *, const void *data) {
    static constexpr const char *names[NUM_POINTS] = {"L", "2", "3", "4", "M", "6", "7", "8", "H"};
    return names[*static_cast<const uint8_t *>(data)];
}

void init(bool pitch) {
    STANDARD_Begin();
    CurvesState *s = PAGE_NewState<CurvesState>();
    CurvesObjs *o = PAGE_NewObjs<CurvesObjs>();
    s->pitch = pitch;
    std::memcpy(s->raw, MIXER_GetInputs(), sizeof s->raw);
    s->num_modes = INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_FLYMODE]);
    if (s->num_modes < 1) s->num_modes = 1;
    refresh_lines();
    // With a three-position switch, throttle needs exactly three lines, while pitch may have three
    // or four. Past this check every flight mode has its line.
    bool valid = s->count == s->num_modes || (pitch && s->count == s->num_modes + 1);
    if (!valid) {
        STANDARD_ShowInvalid();
        return;
    }
    s->hold = pitch && s->count == s->num_modes + 1;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    GUI_CreateTextSelectPlate(&o->mode, 0, 0, 60, h, desc, nullptr, mode_cb, nullptr);
    if (pitch) {
        GUI_CreateTextSelectPlate(&o->hold, 62, 0, 40, h, desc, nullptr, hold_cb, nullptr);
        GUI_TextSelectEnable(&o->hold, 0);
    }
    int top = Display.metrics.header_height;
    int sp = Display.metrics.line_space;
    for (int j = 0; j < NUM_POINTS; j++) {
        o->index[j] = static_cast<uint8_t>(j);
        // Points 0 to 4 fill the left column and 5 to 8 the right one; point 6 is in column 1, row
        // 1, at x = 40.
        int col = j / 5, row = j % 5;
        int x = col * 40, y = top + row * sp;
        GUI_CreateLabelBox(&o->caption[j], x, y, 7, h, desc, caption_cb, nullptr, &o->index[j]);
        GUI_CreateTextSelectPlate(&o->point[j], x + 8, y, 31, h, desc, point_press_cb, point_cb,
                                  &o->index[j]);
    }
    GUI_CreateXYGraph(&o->graph, 81, top + 1, 46, LCD_HEIGHT - top - 1, -10000, -10000, 10000,
                      10000, 2500, 2500, graph_cb, nullptr, nullptr, nullptr);
    // Runs last, as it enables or hides the controls just created according to the marks.
    redraw_points();
    GUI_SetSelected(&o->mode);
}
}  // namespace

void PAGE_ThroCurvesInit(int8_t) { init(false); }
void PAGE_PitCurvesInit(int8_t) { init(true); }

void PAGE_CurvesEvent() {
    CurvesState *s = st();
    CurvesObjs *o = objs();
    if (MIXER_GetCachedInputs(s->raw, 100) && (o->graph.flags & OBJF_USED)) GUI_Redraw(&o->graph);
}

// Tests: which points of the shown mode are set by hand.
uint16_t STDCURVES_HandMask() { return marks(); }
