// The mixer editor: one channel's lines in the layout of its template ("Simple", "Expo&DR",
// "Complex"), on a working copy that "Save" stores. Page changes are locked while it is shown,
// so an alarm or a quick page cannot throw the copy away.
#include <cstring>

#include "config/language.h"
#include "core/curves.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "core/trims.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/advanced/mixer_page.h"
#include "pages/dialogs.h"
#include "pages/reorder_list.h"

namespace {
enum RowKind : uint8_t {
    ROW_SRC,
    ROW_CURVE,
    ROW_SCALE,
    ROW_OFFSET,
    ROW_SWITCH1,
    ROW_CURVE1,
    ROW_SCALE1,
    ROW_SWITCH2,
    ROW_CURVE2,
    ROW_SCALE2,
    ROW_MIXERS,
    ROW_PAGE,
    ROW_SWITCH,
    ROW_MUX,
    ROW_TRIM,
};

// The rows of each layout, top to bottom.
constexpr RowKind simple_rows[] = {ROW_SRC, ROW_CURVE, ROW_SCALE, ROW_OFFSET};
// The switch of each rate comes before its curve and scale, because those two rows stay disabled
// until the switch is set.
constexpr RowKind expo_rows[] = {ROW_SRC,    ROW_CURVE,   ROW_SCALE,  ROW_SWITCH1, ROW_CURVE1,
                                 ROW_SCALE1, ROW_SWITCH2, ROW_CURVE2, ROW_SCALE2};
constexpr RowKind complex_rows[] = {ROW_MIXERS, ROW_PAGE,  ROW_SWITCH, ROW_MUX, ROW_SRC,
                                    ROW_CURVE,  ROW_SCALE, ROW_OFFSET, ROW_TRIM};
// Must hold the longest layout: "Expo&DR" and "Complex" both have 9 rows, and build_rows copies
// without a bounds check of its own.
constexpr int MAX_ROWS = 9;
// Objects exist only for the rows in view, so a 9-row layout scrolls and its slots are reused for
// different rows.
constexpr int MAX_ROWS_SHOWN = 8;

// Indexed directly by `muxtype`, so the order must follow the mux values from 0 up.
constexpr const char *mux_names[MUX_LAST] = {"replace", "mult",  "add", "max",
                                             "min",     "delay", "beep"};

// `rows` is the whole layout by absolute row, while `kind`, `link` and `value` are indexed by the
// slot on screen. The callbacks of a slot get a pointer to its `kind` entry, so they follow
// whatever row was last scrolled into it.
struct EditorObjs {
    GuiLabel name;
    GuiTextSelect tmpl;
    GuiButton save;
    GuiScrollable scrollable;
    GuiLabel caption[MAX_ROWS_SHOWN];
    GuiButton link[MAX_ROWS_SHOWN];
    GuiTextSelect value[MAX_ROWS_SHOWN];
    GuiButton trim;
    RowKind kind[MAX_ROWS_SHOWN];
    uint8_t is_button[MAX_ROWS_SHOWN];
    GuiXYGraph graph;
    GuiBarGraph bar;
    RowKind rows[MAX_ROWS];
    uint8_t num_rows;
    char text[MAX_ROWS_SHOWN][SOURCE_NAME_SIZE];
};

MixerPageState *st() { return MIXPAGE_State(); }
EditorObjs *objs() { return PAGE_Objs<EditorObjs>(); }

// The template of the working copy, which can differ from the stored one until "Save".
unsigned tmpl() { return st()->setup.tmpl; }

// The line a row edits.
Mixer &line_of(RowKind kind) {
    MixerPageState *s = st();
    // In "Complex" every row works on the current line, so turning the page changes what all the
    // other rows show.
    if (tmpl() == MIXERTEMPLATE_COMPLEX) return s->setup.mixer[s->cur];
    if (tmpl() == MIXERTEMPLATE_EXPO_DR) {
        if (kind == ROW_SWITCH1 || kind == ROW_CURVE1 || kind == ROW_SCALE1)
            return s->setup.mixer[1];
        if (kind == ROW_SWITCH2 || kind == ROW_CURVE2 || kind == ROW_SCALE2)
            return s->setup.mixer[2];
    }
    return s->setup.mixer[0];
}

// The line the graph shows: the rate of the selected row in "Expo&DR".
Mixer &graph_line() {
    // Matching the selected object against the slots gives its row kind, and from that the line. A
    // rate without a switch is not in use, so its rows fall back to the high-rate line, as do rows
    // common to all rates.
    EditorObjs *o = objs();
    GuiObject *sel = GUI_GetSelected();
    if (tmpl() == MIXERTEMPLATE_EXPO_DR && sel) {
        for (int i = 0; i < MAX_ROWS_SHOWN; i++) {
            if (sel == &o->value[i] || sel == &o->link[i]) {
                Mixer &m = line_of(o->kind[i]);
                if (&m != &st()->setup.mixer[0] && m.sw) return m;
            }
        }
    }
    return line_of(ROW_SRC);
}

// The switch rows themselves stay enabled, otherwise an unused rate could not be turned on.
bool rate_row_enabled(RowKind kind) {
    if (kind == ROW_CURVE1 || kind == ROW_SCALE1) return st()->setup.mixer[1].sw != 0;
    if (kind == ROW_CURVE2 || kind == ROW_SCALE2) return st()->setup.mixer[2].sw != 0;
    return true;
}

// A linked rate shows no curve of its own: MIXPAGE_ApplyLayout overwrites it with the high-rate
// curve while the bit is set.
bool linked(RowKind kind) {
    if (kind == ROW_CURVE1) return st()->link_curves & 1;
    if (kind == ROW_CURVE2) return st()->link_curves & 2;
    return false;
}

// Values are in hundredths of a percent, scale and offset in whole percent. A curve output of 5000
// with scale 50 and offset 10 gives 5000 * 50 / 100 + 10 * 100 = 3500. The clamp at 12500 keeps
// the line just inside the graph's edge of 12510.
int32_t eval_line(const Mixer &m, int32_t x) {
    int32_t v = CURVE_Evaluate(x, &m.curve) * m.scalar / 100 + m.offset * 100;
    return v > 12500 ? 12500 : v < -12500 ? -12500 : v;
}

int32_t graph_cb(int32_t x, void *) { return eval_line(graph_line(), x); }

// The graph has a single marker, at the present input of the line; any index after 0 ends the
// list. The inversion flag has to be masked off before indexing `raw` and applied to the value
// instead.
int graph_point_cb(int32_t *x, int32_t *y, int index, void *) {
    if (index != 0) return 0;
    const Mixer &m = graph_line();
    int32_t v = st()->raw[m.src & SOURCE_MASK];
    if (m.src & SOURCE_INVERT) v = -v;
    *x = v;
    *y = eval_line(m, v);
    return 1;
}

// The channel as the working lines would make it, on the page's inputs.
int32_t bar_cb(void *) {
    // Works on a copy of the inputs, since applying mixers writes their results into the array and
    // `s->raw` must stay as it was for the next redraw.
    MixerPageState *s = st();
    int32_t raw[SOURCE_COUNT + 1];
    std::memcpy(raw, s->raw, sizeof raw);
    // The model's lines for other channels run first, so that working lines reading those channels
    // find values. The stored lines of this channel are skipped because the working ones take
    // their place. A line without a source ends the list.
    for (const Mixer &m : Model.mixers) {
        if (m.src == SOURCE_NONE) break;
        if (m.dest == s->setup.channel) continue;
        Mixer copy = m;
        MIXER_ApplyMixer(&copy, raw, nullptr);
    }
    // The destination is set on the copy, so the result lands in the edited channel whatever the
    // working line holds.
    for (int i = 0; i < s->num_complex; i++) {
        Mixer copy = s->setup.mixer[i];
        copy.dest = s->setup.channel;
        MIXER_ApplyMixer(&copy, raw, nullptr);
    }
    int32_t v = MIXER_ApplyLimits(s->setup.channel, &s->setup.limit, raw, nullptr, LIMIT_STEPS_ALL);
    // The limits may let the output pass 100 percent, but the bar spans only -10000 to 10000.
    return v > 10000 ? 10000 : v < -10000 ? -10000 : v;
}

void redraw_rows() {
    EditorObjs *o = objs();
    for (int i = 0; i < MAX_ROWS_SHOWN; i++) {
        // Slots that hold no selector, such as the one with the trim button, have nothing to
        // enable or redraw.
        if (!(o->value[i].flags & OBJF_USED)) continue;
        GUI_TextSelectEnable(&o->value[i], rate_row_enabled(o->kind[i]) && !linked(o->kind[i]));
        GUI_Redraw(&o->value[i]);
    }
    if (o->trim.flags & OBJF_USED) {
        // The trim button applies to the current line, so it has to be checked again whenever the
        // source or the page changes.
        GUI_SetHidden(&o->trim,
                      !MIXER_SourceHasTrim(st()->setup.mixer[st()->cur].src & SOURCE_MASK));
        GUI_Redraw(&o->trim);
    }
}

// Every edit that affects the lines ends here. The layout rule runs first, so that the rates have
// the new source and linked curves before rows and graphs are drawn from them.
void changed() {
    MIXPAGE_ApplyLayout();
    redraw_rows();
    MIXPAGE_RedrawGraphs();
}

// ---- row values

const char *curve_name(Mixer &m) {
    static char buf[SOURCE_NAME_SIZE];
    return CURVE_GetName(buf, &m.curve);
}

// Steps through the curve types without wrapping the points of the old type into the new one: the
// point array is refilled whenever the type changes.
void step_curve(Mixer &m, int dir) {
    int changed_ = 0;
    unsigned type = static_cast<unsigned>(
        GUI_TextSelectHelper(m.curve.type, 0, CURVE_LAST, dir, 1, 1, &changed_));
    if (!changed_) return;
    m.curve.type = static_cast<uint8_t>(type & 0x7f);
    // A new kind starts from a straight curve rather than the points of another kind.
    if (type >= CURVE_3POINT) {
        // Spreads the points evenly from -100 to 100. With 5 points, i = 1 gives -100 + 200 * 1 /
        // 4 = -50, so the row becomes -100, -50, 0, 50, 100. Each point type needs at least two
        // points here, as n - 1 is the divisor.
        int n = static_cast<int>(CURVE_NumPoints(&m.curve));
        for (int i = 0; i < n; i++)
            m.curve.points[i] = static_cast<int8_t>(-100 + 200 * i / (n - 1));
    } else {
        std::memset(m.curve.points, 0, sizeof m.curve.points);
    }
}

// Both edits and draws: a nonzero `dir` changes the field first, and the returned text shows the
// result. Most rows format into the same buffer, so a text holds only until the next call.
const char *value_cb(GuiObject *, int dir, void *data) {
    RowKind kind = *static_cast<RowKind *>(data);
    MixerPageState *s = st();
    Mixer &m = line_of(kind);
    char *text = s->text[0];
    int ch = 0;
    switch (kind) {
        case ROW_SRC:
            m.src = static_cast<uint8_t>(INPUT_SelectSource(m.src, dir, &ch));
            if (ch) changed();
            return INPUT_SourceName(text, m.src);
        case ROW_CURVE:
        case ROW_CURVE1:
        case ROW_CURVE2:
            // Returning before `dir` is looked at makes a linked curve read-only; it has to be
            // unlinked first.
            if (linked(kind)) return _tr("Linked");
            if (dir) {
                step_curve(m, dir);
                changed();
            }
            return curve_name(m);
        case ROW_SCALE:
        case ROW_SCALE1:
        case ROW_SCALE2:
        case ROW_OFFSET: {
            // Scale and offset share one range, and -125 to 125 fits the int8_t field.
            int8_t &field = kind == ROW_OFFSET ? m.offset : m.scalar;
            int v = GUI_TextSelectEdit(field, -125, 125, dir, 1, 5, &ch);
            if (ch) {
                field = static_cast<int8_t>(v);
                changed();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case ROW_SWITCH1:
        case ROW_SWITCH2:
        case ROW_SWITCH:
            m.sw = static_cast<uint8_t>(INPUT_SelectSource(m.sw, dir, &ch));
            if (ch) changed();
            return INPUT_SourceName(text, m.sw);
        case ROW_MIXERS: {
            // The lower bound is the current line, so the line being edited cannot be cut off: on
            // page 2 of 3 the count stops at 2. Lines above the count keep their contents and
            // return when it is raised again.
            int n = GUI_TextSelectHelper(s->num_complex, s->cur + 1, MAX_CHANNEL_MIXERS, dir, 1, 1,
                                         &ch);
            if (ch) {
                // A line coming into use needs a source, because one without a source marks the
                // end of the model's list. Lines that already have one are left alone.
                for (int i = s->num_complex; i < n; i++)
                    if (s->setup.mixer[i].src == SOURCE_NONE) s->setup.mixer[i].src = 1;
                s->num_complex = static_cast<uint8_t>(n);
                changed();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", s->num_complex);
            return text;
        }
        case ROW_PAGE: {
            int n = GUI_TextSelectHelper(s->cur, 0, s->num_complex - 1, dir, 1, 1, &ch);
            if (ch) {
                s->cur = static_cast<uint8_t>(n);
                changed();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", s->cur + 1);
            return text;
        }
        case ROW_MUX: {
            // A stored type outside the known ones is shown as the first, which also keeps the
            // index into mux_names within range.
            int v = GUI_TextSelectEdit(m.muxtype < MUX_LAST ? m.muxtype : 0, 0, MUX_LAST - 1, dir,
                                       1, 1, &ch);
            if (ch) {
                m.muxtype = static_cast<uint8_t>(v);
                changed();
            }
            return _tr(mux_names[v]);
        }
        case ROW_TRIM: break;
    }
    return "";
}

// Sets a source row from an input chosen directly instead of by stepping. Only the four source
// rows register it, so whatever is not ROW_SRC is a switch.
void source_input_cb(GuiObject *obj, int src, int32_t, void *data) {
    RowKind kind = *static_cast<RowKind *>(data);
    Mixer &m = line_of(kind);
    int ch = 0;
    if (kind == ROW_SRC) {
        m.src = static_cast<uint8_t>(INPUT_SelectInput(m.src, static_cast<unsigned>(src), &ch));
    } else {
        m.sw = static_cast<uint8_t>(INPUT_SelectInput(m.sw, static_cast<unsigned>(src), &ch));
    }
    if (ch) changed();
    GUI_Redraw(obj);
}

void lines_reordered_cb(uint8_t *list);

// The editor rebuilt after a sub-editor selects the row that opened it.
void leave_for_subeditor(GuiObject *obj) {
    // Must run before the sub-editor takes over the page, while the scrollable and the pressed
    // object still exist. The row is kept as an offset because the objects are built anew on
    // return.
    MixerPageState *s = st();
    s->editor_row = static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&objs()->scrollable, obj));
    s->back_to_row = 1;
}

void value_press_cb(GuiObject *obj, void *data) {
    RowKind kind = *static_cast<RowKind *>(data);
    MixerPageState *s = st();
    Mixer &m = line_of(kind);
    switch (kind) {
        case ROW_SRC: m.src ^= SOURCE_INVERT; break;
        case ROW_SWITCH:
        case ROW_SWITCH1:
        case ROW_SWITCH2:
            // Zero means no switch. Inverting it would leave a nonzero value, which the rest of
            // the editor takes for a switch that is set.
            if (m.sw) m.sw ^= SOURCE_INVERT;
            break;
        case ROW_CURVE:
        case ROW_CURVE1:
        case ROW_CURVE2:
            // These curves open no point editor. The plain return also skips changed(), as nothing
            // was edited.
            if (linked(kind) || m.curve.type == CURVE_NONE || m.curve.type == CURVE_FIXED) return;
            leave_for_subeditor(obj);
            // The pointer difference is the index of the working line, for example 2 for the
            // low-rate curve. The callback rebuilds the editor from the working copy, so unsaved
            // edits survive the visit.
            MIXPAGE_EditCurves(static_cast<uint8_t>(&m - s->setup.mixer),
                               [] { MIXPAGE_ChangeTemplate(1); });
            return;
        case ROW_PAGE:
            leave_for_subeditor(obj);
            // With this screen set, MIXPAGE_RedrawGraphs leaves the editor's objects alone while
            // the list is shown.
            s->screen = MIXSCREEN_OTHER;
            PAGE_ShowReorderList(
                s->order, s->num_complex, s->cur, MAX_CHANNEL_MIXERS,
                [](uint8_t item) -> const char * {
                    static char t[16];
                    // Items are 1-based line numbers; 0 is an empty place and REORDER_EMPTY a line
                    // to be created.
                    if (item == REORDER_EMPTY) return _tr("New");
                    if (item == 0) return "";
                    tfp_snprintf(t, sizeof t, "%s %d", _tr("Mixer"), item);
                    return t;
                },
                lines_reordered_cb);
            return;
        default: return;
    }
    changed();
}

void lines_reordered_cb(uint8_t *list) {
    MixerPageState *s = st();
    // A null list carries no new order and just brings the editor back.
    if (!list) {
        MIXPAGE_ChangeTemplate(1);
        return;
    }
    // The new order is built aside because the list refers to old positions: for 2, 1 the first
    // line comes from index 1 and the second from index 0, which copying in place would overwrite.
    // A number that appears twice gives two copies of the line.
    Mixer lines[MAX_CHANNEL_MIXERS];
    int n = 0;
    for (int i = 0; i < MAX_CHANNEL_MIXERS && list[i]; i++) {
        if (list[i] == REORDER_EMPTY) {
            MIXER_InitMixer(&lines[n], s->setup.channel);
            lines[n].sw = 0;
            lines[n].muxtype = MUX_REPLACE;
            lines[n].usetrim = 1;
            lines[n].src = 1;
        } else {
            lines[n] = s->setup.mixer[list[i] - 1];
        }
        n++;
    }
    // Places after the last line go back to defaults, so removed lines do not reappear when the
    // count is raised later.
    for (int i = n; i < MAX_CHANNEL_MIXERS; i++) {
        lines[i] = Mixer{};
        MIXER_InitMixer(&lines[i], s->setup.channel);
        lines[i].sw = 0;
        lines[i].usetrim = 1;
    }
    std::memcpy(s->setup.mixer, lines, sizeof lines);
    // The editor needs at least one line to show, even if all were removed, and `cur` must stay
    // below the count.
    s->num_complex = static_cast<uint8_t>(n < 1 ? 1 : n);
    if (s->cur >= s->num_complex) s->cur = static_cast<uint8_t>(s->num_complex - 1);
}

void link_cb(GuiObject *, const void *data) {
    RowKind kind = *static_cast<const RowKind *>(data);
    // Linking drops the rate's own curve once the layout rule runs, if its switch is set.
    // Unlinking leaves that copy in place as the starting point for separate edits.
    st()->link_curves ^= kind == ROW_CURVE1 ? 1 : 2;
    changed();
}

void trim_cb(GuiObject *obj, const void *) {
    Mixer &m = st()->setup.mixer[st()->cur];
    m.usetrim = !m.usetrim;
    GUI_Redraw(obj);
}

const char *trim_text_cb(GuiObject *, const void *) {
    return st()->setup.mixer[st()->cur].usetrim ? _tr("Trim") : _tr("No Trim");
}

const char *caption_cb(GuiObject *, const void *data) {
    // One buffer serves all the scale captions, so each text is valid only until the next one is
    // made.
    static char text[16];
    switch (*static_cast<const RowKind *>(data)) {
        case ROW_SRC: return _tr("Src");
        case ROW_CURVE: return tmpl() == MIXERTEMPLATE_EXPO_DR ? _tr("High-Rate") : _tr("Curve");
        case ROW_SCALE:
        case ROW_SCALE1:
        case ROW_SCALE2: {
            RowKind k = *static_cast<const RowKind *>(data);
            tfp_snprintf(text, sizeof text, _tr("Scale%s"),
                         k == ROW_SCALE1   ? "1"
                         : k == ROW_SCALE2 ? "2"
                                           : "");
            return text;
        }
        case ROW_OFFSET: return _tr("Offset");
        case ROW_SWITCH1: return _tr("Switch1");
        case ROW_SWITCH2: return _tr("Switch2");
        case ROW_CURVE1: return _tr("Mid-Rate");
        case ROW_CURVE2: return _tr("Low-Rate");
        case ROW_MIXERS: return _tr("Mixers");
        case ROW_PAGE: return _tr("Page");
        case ROW_SWITCH: return _tr("Switch");
        case ROW_MUX: return _tr("Mux");
        case ROW_TRIM: return "";
    }
    return "";
}

// Builds one visible row and returns how many objects in it can be selected; 0 means that no row
// was made. getobj_cb has to agree with this count and with the left-to-right order.
int row_cb(int absrow, int relrow, int y, void *) {
    EditorObjs *o = objs();
    if (relrow >= MAX_ROWS_SHOWN || absrow >= o->num_rows) return 0;
    RowKind kind = o->rows[absrow];
    // Set before any object is created, because the callbacks read the row kind through `data`.
    o->kind[relrow] = kind;
    o->is_button[relrow] = 0;
    RowKind *data = &o->kind[relrow];
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    constexpr int VALUE_X = 32, VALUE_W = 41;
    if (kind == ROW_TRIM) {
        GUI_CreateButtonPlateText(&o->trim, VALUE_X, y, VALUE_W, h, desc, trim_text_cb, trim_cb,
                                  nullptr);
        GUI_SetHidden(&o->trim,
                      !MIXER_SourceHasTrim(st()->setup.mixer[st()->cur].src & SOURCE_MASK));
        return 1;
    }
    int selectable = 1;
    // The caption of a rate curve is itself a button that links or unlinks it, so these rows have
    // two selectable objects.
    if (kind == ROW_CURVE1 || kind == ROW_CURVE2) {
        GUI_CreateButtonPlateText(&o->link[relrow], 0, y, VALUE_X - 1, h, desc, caption_cb, link_cb,
                                  data);
        o->is_button[relrow] = 1;
        selectable++;
    } else {
        GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, h, desc, caption_cb, nullptr, data);
    }
    bool source =
        kind == ROW_SRC || kind == ROW_SWITCH || kind == ROW_SWITCH1 || kind == ROW_SWITCH2;
    bool pressable =
        source || kind == ROW_CURVE || kind == ROW_CURVE1 || kind == ROW_CURVE2 || kind == ROW_PAGE;
    if (source) {
        GUI_CreateTextSourcePlate(&o->value[relrow], VALUE_X, y, VALUE_W, h, desc, value_press_cb,
                                  value_cb, source_input_cb, data);
    } else {
        GUI_CreateTextSelectPlate(&o->value[relrow], VALUE_X, y, VALUE_W, h, desc,
                                  pressable ? value_press_cb : nullptr, value_cb, data);
    }
    // Repeated from redraw_rows because a row scrolled into view is created without passing
    // through it.
    GUI_TextSelectEnable(&o->value[relrow], rate_row_enabled(kind) && !linked(kind));
    return selectable;
}

// Column 0 is the link button where the row has one. Any other column, and column 0 elsewhere, is
// the value; the trim row has only its button.
GuiObject *getobj_cb(int relrow, int col, void *) {
    EditorObjs *o = objs();
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    if (o->kind[relrow] == ROW_TRIM) return &o->trim;
    if (o->is_button[relrow] && col == 0) return &o->link[relrow];
    return &o->value[relrow];
}

// ---- title row

const char *template_cb(GuiObject *, int dir, void *) {
    MixerPageState *s = st();
    // The cyclic templates come after "Complex" and are offered only for helicopters.
    int last = Model.type == MODELTYPE_HELI ? MIXERTEMPLATE_CYC3 : MIXERTEMPLATE_COMPLEX;
    int ch = 0;
    int t = GUI_TextSelectHelper(s->setup.tmpl, 0, last, dir, 1, 1, &ch);
    if (ch) {
        s->setup.tmpl = static_cast<uint8_t>(t);
        // Rebuilds the whole page, this selector included. The layout rule then works on the same
        // lines, so passing from "Complex" through "Simple" clears the first line's switch and mux
        // type for good in the working copy.
        MIXPAGE_ChangeTemplate(0);
    }
    return MIXER_TemplateName(s->setup.tmpl);
}

void save_cb(GuiObject *, const void *) {
    // When the model has no room the editor stays open with its edits, after the warning.
    if (MIXPAGE_Save()) MIXPAGE_ShowList();
}

const char *save_text_cb(GuiObject *, const void *) { return _tr("Save"); }

// Exit leaves without storing, which discards the working copy. A long Enter stores but stays in
// the editor. Releases and other keys are passed on by returning 0.
unsigned editor_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 0;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        MIXPAGE_ShowList();
        return 1;
    }
    if (MIXPAGE_TakeLongEnter(buttons, flags)) {
        MIXPAGE_Save();
        return 1;
    }
    return 0;
}

// Templates without lines to edit get no rows, and MIXPAGE_ChangeTemplate then creates neither the
// list nor the graphs.
void build_rows(EditorObjs *o) {
    const RowKind *rows = nullptr;
    int n = 0;
    switch (tmpl()) {
        case MIXERTEMPLATE_SIMPLE:
            rows = simple_rows;
            n = sizeof simple_rows / sizeof simple_rows[0];
            break;
        case MIXERTEMPLATE_EXPO_DR:
            rows = expo_rows;
            n = sizeof expo_rows / sizeof expo_rows[0];
            break;
        case MIXERTEMPLATE_COMPLEX:
            rows = complex_rows;
            n = sizeof complex_rows / sizeof complex_rows[0];
            break;
        default: break;
    }
    for (int i = 0; i < n; i++) o->rows[i] = rows[i];
    o->num_rows = static_cast<uint8_t>(n);
}
}  // namespace

namespace {
// Two lines that do the same: the stored fields, not the run-time state or padding bits.
bool same_line(const Mixer &a, const Mixer &b) {
    return std::memcmp(&a.curve, &b.curve, sizeof(Curve)) == 0 && a.src == b.src &&
           a.dest == b.dest && a.sw == b.sw && a.scalar == b.scalar && a.offset == b.offset &&
           a.muxtype == b.muxtype && a.usetrim == b.usetrim;
}

// What Save stores: the editor's lines after the layout rule, the rate lines of "Expo&DR"
// without a gap where the mid rate is unset. `apply` leaves the layout rule's changes in the
// editor's own copy, as a Save does; without it the copy stays as it was.
int layout_lines(MixerSetup *out, bool apply) {
    MixerPageState *s = st();
    // MIXPAGE_ApplyLayout edits the working copy directly, so a trial run needs this backup to
    // restore it.
    MixerSetup before = s->setup;
    int n = MIXPAGE_ApplyLayout();
    *out = s->setup;
    out->num_mixers = static_cast<uint8_t>(n);
    if (s->setup.tmpl == MIXERTEMPLATE_EXPO_DR) {
        int k = 1;
        for (int i = 1; i <= 2; i++)
            if (s->setup.mixer[i].sw) out->mixer[k++] = s->setup.mixer[i];
    }
    if (!apply) s->setup = before;
    return n;
}
}  // namespace

// Fills the working copy but shows nothing; the caller goes on only when this returns 1. An
// invalid channel gives 0 without a message.
int MIXPAGE_OpenEditor(unsigned channel) {
    if (channel >= NUM_CHANNELS) return 0;
    // Counted over the whole model before anything is copied, since lines past MAX_CHANNEL_MIXERS
    // would not fit in the copy and a later save would lose them.
    int lines = 0;
    for (const Mixer &m : Model.mixers)
        if (m.src != SOURCE_NONE && m.dest == channel) lines++;
    if (lines > MAX_CHANNEL_MIXERS) {
        PAGE_ShowWarning(nullptr, _tr("Too many mixers\nfor this editor"));
        return 0;
    }
    MixerPageState *s = st();
    std::memset(&s->setup, 0, sizeof s->setup);
    s->setup.channel = static_cast<uint8_t>(channel);
    unsigned t = MIXER_GetTemplate(channel);
    if (Model.type != MODELTYPE_HELI && t >= MIXERTEMPLATE_CYC1) t = MIXERTEMPLATE_NONE;
    s->setup.tmpl = static_cast<uint8_t>(t);
    MIXER_GetLimit(channel, &s->setup.limit);
    // All places get defaults first, so those the channel does not fill are ready for use when
    // lines are added or a rate is switched on.
    for (Mixer &m : s->setup.mixer) {
        MIXER_InitMixer(&m, static_cast<int>(channel));
        m.sw = 0;
        m.usetrim = 1;
    }
    s->num_complex = 1;
    s->cur = 0;
    s->back_to_row = 0;
    int n = MIXER_GetMixers(static_cast<int>(channel), s->setup.mixer, MAX_CHANNEL_MIXERS);
    if (n > 0) s->num_complex = static_cast<uint8_t>(n);
    // Rates start linked, and a stored line with a different curve clears its bit. A missing rate
    // stays linked and so takes the high-rate curve when turned on. This must come before the
    // layout check below, which would otherwise see linked copies instead of the stored curves.
    s->link_curves = 3;
    if (t == MIXERTEMPLATE_EXPO_DR) {
        const Mixer *m = s->setup.mixer;
        if (lines > 1 && std::memcmp(&m[1].curve, &m[0].curve, sizeof(Curve)) != 0)
            s->link_curves &= static_cast<uint8_t>(~1);
        if (lines > 2 && std::memcmp(&m[2].curve, &m[0].curve, sizeof(Curve)) != 0)
            s->link_curves &= static_cast<uint8_t>(~2);
    }
    // Lines that the channel's layout would change or drop on Save (a file written elsewhere,
    // lines under "None"): shown as they are in the Complex layout, so that nothing is lost. A
    // helicopter's cyclic channel has no lines of its own: its output replaces them.
    if (n > 0 && t != MIXERTEMPLATE_COMPLEX && t < MIXERTEMPLATE_CYC1) {
        MixerSetup kept;
        bool same = t != MIXERTEMPLATE_NONE && layout_lines(&kept, false) == n;
        for (int i = 0; same && i < n; i++) same = same_line(kept.mixer[i], s->setup.mixer[i]);
        if (!same) {
            t = MIXERTEMPLATE_COMPLEX;
            s->setup.tmpl = static_cast<uint8_t>(t);
        }
    }
    std::memcpy(s->raw, MIXER_GetInputs(), sizeof s->raw);
    return 1;
}

int MIXPAGE_ApplyLayout() {
    MixerPageState *s = st();
    Mixer *m = s->setup.mixer;
    switch (s->setup.tmpl) {
        case MIXERTEMPLATE_SIMPLE:
            m[0].sw = 0;
            m[0].muxtype = MUX_REPLACE;
            return 1;
        case MIXERTEMPLATE_EXPO_DR: {
            m[0].sw = 0;
            m[0].muxtype = MUX_REPLACE;
            m[0].offset = 0;
            int n = 1;
            // `k` is both the line index and the bit in `link_curves`, which works for 1 and 2
            // only. A rate without a switch is skipped and not counted, but its contents stay; the
            // gap is closed in layout_lines.
            for (int k = 1; k <= 2; k++) {
                if (!m[k].sw) continue;
                m[k].src = m[0].src;
                m[k].dest = m[0].dest;
                m[k].usetrim = m[0].usetrim;
                m[k].muxtype = MUX_REPLACE;
                m[k].offset = 0;
                if (s->link_curves & k) m[k].curve = m[0].curve;
                n++;
            }
            return n;
        }
        // "Complex" stores its lines as edited. Templates with no lines of their own give 0.
        case MIXERTEMPLATE_COMPLEX: return s->num_complex;
        default: return 0;
    }
}

int MIXPAGE_TakeLongEnter(uint32_t buttons, unsigned flags) {
    if (!(flags & BUTTON_LONGPRESS) || !(buttons & CHAN_ButtonMask(BUT_ENTER))) return 0;
    // Both the touched object and the selector's own press state hold the press, so both are
    // cleared; otherwise letting go of Enter would also act on the selected row.
    objTOUCHED = nullptr;
    if (GuiObject *sel = GUI_GetSelected(); sel && sel->type == OBJ_TEXTSELECT)
        static_cast<GuiTextSelect *>(sel)->press_state = 0;
    return 1;
}

int MIXPAGE_Save() {
    MixerSetup out;
    layout_lines(&out, true);
    // The layout has already been applied to the editor's copy at this point, so a failed save
    // still leaves it in the form that would be stored.
    if (!PAGE_SaveMixerSetup(&out)) {
        PAGE_ShowWarning(nullptr, _tr("No room for\nthese mixers"));
        return 0;
    }
    return 1;
}

void MIXPAGE_RedrawGraphs() {
    MixerPageState *s = st();
    // Other screens have neither graph, and changed() can be called without checking which one is
    // shown.
    if (s->screen != MIXSCREEN_EDITOR && s->screen != MIXSCREEN_CURVE) return;
    EditorObjs *o = objs();
    if (s->screen == MIXSCREEN_EDITOR) {
        if (o->graph.flags & OBJF_USED) GUI_Redraw(&o->graph);
        if (o->bar.flags & OBJF_USED) GUI_Redraw(&o->bar);
    } else {
        MIXPAGE_RedrawCurveGraph();
    }
}

void MIXPAGE_ChangeTemplate(int) {
    MixerPageState *s = st();
    PAGE_RemoveAllObjects();
    PAGE_SetModal(1);
    PAGE_SetActionCB(editor_action_cb);
    s->screen = MIXSCREEN_EDITOR;
    // Runs before the rows are built, so they show the lines as the new template would store them.
    MIXPAGE_ApplyLayout();
    EditorObjs *o = PAGE_NewObjs<EditorObjs>();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->name, 0, 0, 40, h, desc, MIXPAGE_ChannelNameCB, nullptr,
                       &s->setup.channel);
    GUI_CreateTextSelectPlate(&o->tmpl, 41, 0, 50, h, desc, nullptr, template_cb, nullptr);
    GUI_CreateButtonPlateText(&o->save, 92, 0, 36, h, desc, save_text_cb, save_cb, nullptr);
    build_rows(o);
    int top = Display.metrics.header_height;
    if (o->num_rows) {
        GUI_CreateScrollable(&o->scrollable, 0, top, 77, LCD_HEIGHT - top,
                             Display.metrics.line_space, o->num_rows, row_cb, getobj_cb, nullptr,
                             nullptr);
        int gh = LCD_HEIGHT - top - 1;
        // "Complex" gives up 8 pixels of graph width for the channel bar, because several lines
        // may combine and the graph shows just the current one.
        if (s->setup.tmpl == MIXERTEMPLATE_COMPLEX) {
            GUI_CreateXYGraph(&o->graph, 78, top + 1, 42, gh, -10000, -12510, 10000, 12510, 0, 0,
                              graph_cb, graph_point_cb, nullptr, nullptr);
            GUI_CreateBarGraph(&o->bar, 122, top + 1, 6, gh, -10000, 10000, BAR_VERTICAL, bar_cb,
                               nullptr);
        } else {
            GUI_CreateXYGraph(&o->graph, 78, top + 1, 50, gh, -10000, -12510, 10000, 12510, 0, 0,
                              graph_cb, graph_point_cb, nullptr, nullptr);
        }
    }
    // The template selector comes first, also after a change of template; back from a
    // sub-editor, the row that opened it.
    if (s->back_to_row && o->num_rows)
        GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, s->editor_row));
    // Cleared even when it was not used, so a later change of template does not jump to an old
    // row.
    s->back_to_row = 0;
    PAGE_SelectFirstObject();
}
