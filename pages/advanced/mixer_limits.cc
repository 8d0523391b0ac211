// The limits editor of an output channel. Every change goes straight into the model, so the
// channel acts on it at once and nothing waits for a later event; "Revert" restores the limit
// as it was on entry.
#include <cstring>

#include "config/language.h"
#include "core/mixer.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/advanced/mixer_page.h"

namespace {
enum LimitRow : uint8_t {
    LROW_REVERSE,
    LROW_FAILSAFE,
    LROW_SAFETY,
    LROW_SAFEVAL,
    LROW_MIN,
    LROW_MAX,
    LROW_SCALE_NEG,
    LROW_SCALE_POS,
    LROW_SUBTRIM,
    LROW_SPEED,
    LROW_COUNT,
};
// Display order of the rows, from which row_cb takes the kind for an absolute row number.
constexpr LimitRow row_kinds[LROW_COUNT] = {
    LROW_REVERSE, LROW_FAILSAFE,  LROW_SAFETY,    LROW_SAFEVAL, LROW_MIN,
    LROW_MAX,     LROW_SCALE_NEG, LROW_SCALE_POS, LROW_SUBTRIM, LROW_SPEED};
// Size of the widget arrays, not of the list: the ten kinds scroll through these eight slots.
constexpr int MAX_ROWS_SHOWN = 8;

// The safe value's range, as the channel's safety override and the throttle hold share it.
constexpr int SAFEVAL_MIN = -150;
constexpr int SAFEVAL_MAX = 150;

// The kind array is what the row callbacks get as data, so it has to live as long as the widgets.
// Slot i of caption, value and kind belongs to the same visible row.
struct LimitObjs {
    GuiLabel name;
    GuiButton revert;
    GuiScrollable scrollable;
    GuiLabel caption[MAX_ROWS_SHOWN];
    GuiTextSelect value[MAX_ROWS_SHOWN];
    LimitRow kind[MAX_ROWS_SHOWN];
};

MixerPageState *st() { return MIXPAGE_State(); }
LimitObjs *objs() { return PAGE_Objs<LimitObjs>(); }
// The working copy being edited. Changing it alone has no effect on the channel until
// write_limit() passes it to the mixer.
Limit &limit() { return st()->setup.limit; }

void write_limit() { MIXER_SetLimit(st()->setup.channel, &limit()); }

// Refreshes the visible rows after a change that affects more than one of them. The safe value can
// be edited only while a safety switch is chosen, so its enabled state is set again here.
void redraw_values() {
    LimitObjs *o = objs();
    for (int i = 0; i < MAX_ROWS_SHOWN; i++) {
        if (!(o->value[i].flags & OBJF_USED)) continue;
        if (o->kind[i] == LROW_SAFEVAL) GUI_TextSelectEnable(&o->value[i], limit().safetysw != 0);
        GUI_Redraw(&o->value[i]);
    }
}

// Draws a row and applies a step to it: the helper reports through ch whether the value changed,
// and only then is the limit written. The numeric rows share text[0], so a returned string lasts
// until the next such call.
const char *value_cb(GuiObject *, int dir, void *data) {
    Limit &l = limit();
    char *text = st()->text[0];
    int ch = 0;
    switch (*static_cast<const LimitRow *>(data)) {
        case LROW_REVERSE: {
            int r = GUI_TextSelectHelper(l.flags & CH_REVERSE, 0, 1, dir, 1, 1, &ch);
            l.flags = static_cast<uint8_t>(r ? l.flags | CH_REVERSE : l.flags & ~CH_REVERSE);
            if (ch) write_limit();
            return r ? _tr("Reversed") : _tr("Normal");
        }
        case LROW_FAILSAFE:
            // The number can be edited only while the fail-safe is enabled; press_cb switches it
            // on and off. The stored number is kept while it is off, so it comes back when enabled
            // again.
            if (l.flags & CH_FAILSAFE_EN) {
                int v = GUI_TextSelectEdit(l.failsafe, -125, 125, dir, 1, 5, &ch);
                if (ch) {
                    l.failsafe = static_cast<int8_t>(v);
                    write_limit();
                }
                tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
                return text;
            }
            return _tr("Off");
        case LROW_SAFETY:
            // Choosing or clearing the switch also decides whether the Safe Val row is enabled,
            // hence the redraw of all values and not just this one.
            l.safetysw = static_cast<uint8_t>(INPUT_SelectSource(l.safetysw, dir, &ch));
            if (ch) {
                write_limit();
                redraw_values();
            }
            return INPUT_SourceName(text, l.safetysw);
        case LROW_SAFEVAL: {
            int v = GUI_TextSelectEdit(l.safetyval, SAFEVAL_MIN, SAFEVAL_MAX, dir, 1, 5, &ch);
            if (ch) {
                l.safetyval = static_cast<int16_t>(v);
                write_limit();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case LROW_MIN: {
            // The minimum is stored as a positive amount and edited as a negative one: a stored
            // 100 shows as -100, and stepping down to -101 stores 101. The range to -250 thus fits
            // the unsigned byte.
            int v = GUI_TextSelectEdit(-l.min, -250, 0, dir, 1, 5, &ch);
            if (ch) {
                l.min = static_cast<uint8_t>(-v);
                write_limit();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case LROW_MAX: {
            int v = GUI_TextSelectEdit(l.max, 0, 250, dir, 1, 5, &ch);
            if (ch) {
                l.max = static_cast<uint8_t>(v);
                write_limit();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case LROW_SCALE_NEG: {
            // A zero scalar_neg means the negative side follows the positive scale, so the scale
            // in effect is what gets shown and edited.
            int cur = l.scalar_neg ? l.scalar_neg : l.scalar;
            int v = GUI_TextSelectEdit(cur, 1, 250, dir, 1, 5, &ch);
            if (ch) {
                // Matching the positive scale stores 0, which links the two again. With scalar
                // 100, stepping the negative side from 101 to 100 stores 0; raising scalar to 120
                // then shows 120 on both rows.
                l.scalar_neg = static_cast<uint8_t>(v == l.scalar ? 0 : v);
                write_limit();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case LROW_SCALE_POS: {
            int v = GUI_TextSelectEdit(l.scalar, 1, 250, dir, 1, 5, &ch);
            if (ch) {
                l.scalar = static_cast<uint8_t>(v);
                write_limit();
                // A linked negative scale shows this same value, so its row has to be redrawn too.
                redraw_values();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case LROW_SUBTRIM: {
            int v = GUI_TextSelectEdit(l.subtrim, -500, 500, dir, 1, 10, &ch);
            if (ch) {
                l.subtrim = static_cast<int16_t>(v);
                write_limit();
            }
            // Subtrim is kept in tenths. The sign is printed apart from the digits because -5 / 10
            // is 0 and would lose it: -5 prints as "-0.5" and -55 as "-5.5".
            int a = v < 0 ? -v : v;
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%s%d.%d", v < 0 ? "-" : "", a / 10, a % 10);
            return text;
        }
        case LROW_SPEED: {
            int v = GUI_TextSelectEdit(l.speed, 0, 250, dir, 1, 5, &ch);
            if (ch) {
                l.speed = static_cast<uint8_t>(v);
                write_limit();
            }
            tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", v);
            return text;
        }
        case LROW_COUNT: break;
    }
    return "";
}

// Toggles the row's flag on a press. The remaining kinds return before the write, as a press
// changes nothing for them.
void press_cb(GuiObject *obj, void *data) {
    Limit &l = limit();
    switch (*static_cast<const LimitRow *>(data)) {
        case LROW_REVERSE: l.flags ^= CH_REVERSE; break;
        case LROW_FAILSAFE: l.flags ^= CH_FAILSAFE_EN; break;
        case LROW_SAFETY:
            // Only a chosen switch is inverted; setting the invert bit on an empty source would
            // make it nonzero and so count as a switch elsewhere on this page.
            if (l.safetysw) l.safetysw ^= SOURCE_INVERT;
            break;
        default: return;
    }
    write_limit();
    GUI_Redraw(obj);
}

// Lets the user choose the safety switch by operating an input. It follows the same path as a step
// in value_cb, including the refresh of the Safe Val row.
void safety_input_cb(GuiObject *, int src, int32_t, void *) {
    int ch = 0;
    limit().safetysw =
        static_cast<uint8_t>(INPUT_SelectInput(limit().safetysw, static_cast<unsigned>(src), &ch));
    if (ch) {
        write_limit();
        redraw_values();
    }
}

// The two scale captions are built in one static buffer, so such a caption is valid only until the
// next scale caption is made.
const char *caption_cb(GuiObject *, const void *data) {
    static char text[16];
    switch (*static_cast<const LimitRow *>(data)) {
        case LROW_REVERSE: return _tr("Reverse");
        case LROW_FAILSAFE: return _tr("Fail-safe");
        case LROW_SAFETY: return _tr("Safety");
        case LROW_SAFEVAL: return _tr("Safe Val");
        case LROW_MIN: return _tr("Min Limit");
        case LROW_MAX: return _tr("Max Limit");
        case LROW_SCALE_NEG:
        case LROW_SCALE_POS:
            tfp_snprintf(text, sizeof text, _tr("Scale%s"),
                         *static_cast<const LimitRow *>(data) == LROW_SCALE_NEG ? "-" : "+");
            return text;
        case LROW_SUBTRIM: return _tr("Subtrim");
        case LROW_SPEED: return _tr("Speed");
        case LROW_COUNT: break;
    }
    return "";
}

// Fills visible slot relrow with the row absrow. The kind is stored before the widgets are
// created, since their callbacks identify the row through it. The result 1 is the number of
// selectable objects, which getobj_cb must match.
int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN || absrow >= LROW_COUNT) return 0;
    LimitObjs *o = objs();
    LimitRow kind = row_kinds[absrow];
    o->kind[relrow] = kind;
    void *data = &o->kind[relrow];
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, h, desc, caption_cb, nullptr, data);
    bool pressable = kind == LROW_REVERSE || kind == LROW_FAILSAFE || kind == LROW_SAFETY;
    if (kind == LROW_SAFETY) {
        // The safety row alone is a source widget, so that it can also take its value from an
        // operated input through safety_input_cb.
        GUI_CreateTextSourcePlate(&o->value[relrow], 64, y, 59, h, desc, press_cb, value_cb,
                                  safety_input_cb, data);
    } else {
        GUI_CreateTextSelectPlate(&o->value[relrow], 64, y, 59, h, desc,
                                  pressable ? press_cb : nullptr, value_cb, data);
    }
    // Repeated from redraw_values because a row built while scrolling has not passed through that
    // function.
    if (kind == LROW_SAFEVAL) GUI_TextSelectEnable(&o->value[relrow], limit().safetysw != 0);
    return 1;
}

GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    return &objs()->value[relrow];
}

// Puts back the whole limit, including flags and safety switch, and stays on the page. As edits
// are already live, the restored copy has to be written to the mixer as well.
void revert_cb(GuiObject *, const void *) {
    limit() = st()->limit_entry;
    write_limit();
    redraw_values();
}

const char *revert_text_cb(GuiObject *, const void *) { return _tr("Revert"); }

// Exit has nothing to save or undo, since the edits were written as they were made.
unsigned limits_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 0;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        MIXPAGE_ShowList();
        return 1;
    }
    return 0;
}
}  // namespace

// The caller must have set setup.channel. The limit is read before any widget is created, and the
// entry copy is taken at once so that Revert has the state from before the first edit.
void MIXPAGE_EditLimits() {
    MixerPageState *s = st();
    MIXER_GetLimit(s->setup.channel, &s->setup.limit);
    s->limit_entry = s->setup.limit;
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(limits_action_cb);
    s->screen = MIXSCREEN_LIMITS;
    LimitObjs *o = PAGE_NewObjs<LimitObjs>();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->name, 0, 0, 60, h, desc, MIXPAGE_ChannelNameCB, nullptr,
                       &s->setup.channel);
    GUI_CreateButtonPlateText(&o->revert, 80, 0, 48, h, desc, revert_text_cb, revert_cb, nullptr);
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, LROW_COUNT, row_cb, getobj_cb, nullptr,
                         nullptr);
    PAGE_SelectFirstObject();
}
