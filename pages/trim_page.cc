// The trims: a list of the model's ten trims with their source, step and up button, the step
// changed in place; a press on the source opens an editor of the whole trim, stored by "Save".
#include "pages/trim_page.h"

#include "config/language.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "core/trims.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
// The size of the per-row arrays; the list's row callbacks turn away rows beyond it.
constexpr int MAX_ROWS_SHOWN = 8;
constexpr int NUM_EDIT_ROWS = 5;

struct TrimListObjs {
    GuiLabel step_head;
    GuiLabel pos_head;
    GuiScrollable scrollable;
    GuiButton src[MAX_ROWS_SHOWN];
    GuiTextSelect step[MAX_ROWS_SHOWN];
    GuiLabel pos[MAX_ROWS_SHOWN];
    // The trim shown in each visible row. The callbacks get the address of an entry, so they
    // follow the list as it scrolls.
    uint8_t index[MAX_ROWS_SHOWN];
};

struct TrimEditObjs {
    GuiButton save;
    GuiScrollable scrollable;
    GuiLabel caption[NUM_EDIT_ROWS];
    GuiTextSelect value[NUM_EDIT_ROWS];
};

// The editor changes only the copy held here. "Save" writes it to the model, and Exit leaves the
// model as it was.
struct TrimState {
    uint8_t index;  // the trim being edited
    Trim trim;      // its working copy
    char text[NUM_EDIT_ROWS][SOURCE_NAME_SIZE];
};

uint16_t current_selected;  // the list's row offset, kept across visits

TrimState *st() { return PAGE_State<TrimState>(); }
TrimEditObjs *edit_objs() { return PAGE_Objs<TrimEditObjs>(); }

// The values also index edit_captions and TrimState::text, so the order here must match those and
// edit_rows.
enum EditRow : uint8_t { EROW_SRC, EROW_STEP, EROW_NEG, EROW_POS, EROW_SWITCH };
// A static table, because the rows' callbacks receive pointers to its elements and read them long
// after edit_row_cb has returned.
constexpr EditRow edit_rows[NUM_EDIT_ROWS] = {EROW_SRC, EROW_STEP, EROW_NEG, EROW_POS, EROW_SWITCH};
constexpr const char *edit_captions[NUM_EDIT_ROWS] = {"Input", "Trim Step", "Trim -", "Trim +",
                                                      "Switch"};

// In the editor the buttons' selectors follow the step: a switch mode needs no value switch,
// and "Toggle" and "Momentary" act on the up button alone.
void enable_by_step(uint8_t step) {
    // step_cb also serves the list, where the page's objects are a TrimListObjs. Only the editor
    // is modal, so this check keeps the list's objects from being used as the editor's.
    if (!PAGE_GetModal()) return;
    TrimEditObjs *o = edit_objs();
    GUI_TextSelectEnable(&o->value[EROW_NEG], step != TRIM_TOGGLE && step != TRIM_MOMENTARY);
    GUI_TextSelectEnable(&o->value[EROW_SWITCH], step < TRIM_ONOFF);
}

// Named modes return a translated text and leave the buffer unused; a number is written into the
// buffer the caller supplies.
const char *step_text(char *text, uint8_t step) {
    switch (step) {
        case TRIM_ONOFF: return _tr("On/Off");
        case TRIM_TOGGLE: return _tr("Toggle");
        case TRIM_MOMENTARY: return _tr("Momentary");
        case TRIM_SWITCH_3POS: return _tr("3 Pos");
        default: break;
    }
    // Below 100 a step counts tenths, so 15 reads "1.5". From 100 on it counts whole units: 100
    // reads "10" and 150 reads "60", which continues from 9.9 without a jump.
    if (step >= 100) {
        tfp_snprintf(text, SOURCE_NAME_SIZE, "%d", step - 90);
    } else {
        tfp_snprintf(text, SOURCE_NAME_SIZE, "%d.%d", step / 10, step % 10);
    }
    return text;
}

const char *step_cb(GuiObject *, int dir, void *data) {
    auto *step = static_cast<uint8_t *>(data);
    int ch = 0;
    // The selector runs over 0 to 193 with the codes rotated, so that 191 to 194 come first: 191
    // maps to 0, 194 to 3, 1 to 4 and 190 to 193.
    int s = GUI_TextSelectEdit((*step + 3) % 194, 0, 193, dir, 1, 5, &ch);
    // The inverse of the rotation above: 0 gives 190 + 1 = 191, and 4 gives 194 % 194 + 1 = 1. It
    // is stored only on a change.
    if (ch) *step = static_cast<uint8_t>((s + 190) % 194 + 1);
    // Done on each call, so in the editor the other selectors follow as soon as the step is
    // turned.
    enable_by_step(*step);
    static char text[SOURCE_NAME_SIZE];
    return step_text(text, *step);
}

// ---- the list

const char *src_name_cb(GuiObject *, const void *data) {
    // One buffer per visible row. At most eight neighbouring trims are shown together, and their
    // numbers differ modulo 8, so no two of them share a buffer.
    static char names[MAX_ROWS_SHOWN][SOURCE_NAME_SIZE];
    unsigned i = *static_cast<const uint8_t *>(data);
    return INPUT_SourceName(names[i % MAX_ROWS_SHOWN], MIXER_MapChannel(Model.trims[i].src));
}

const char *pos_name_cb(GuiObject *, const void *data) {
    return INPUT_ButtonName(Model.trims[*static_cast<const uint8_t *>(data)].pos);
}

void edit_cb(GuiObject *, const void *data);

int list_row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    TrimListObjs *o = PAGE_Objs<TrimListObjs>();
    o->index[relrow] = static_cast<uint8_t>(absrow);
    const uint8_t *data = &o->index[relrow];
    int h = Display.metrics.line_height;
    GUI_CreateButtonPlateText(&o->src[relrow], 0, y, 30, h, &Display.label[LABEL_DEFAULT],
                              src_name_cb, edit_cb, data);
    // The selector works directly on the model's step, so a change in the list needs no "Save".
    GUI_CreateTextSelectPlate(&o->step[relrow], 32, y, 50, h, &Display.label[LABEL_TINY], nullptr,
                              step_cb, &Model.trims[absrow].step);
    GUI_CreateLabelBox(&o->pos[relrow], 84, y, 41, h, &Display.label[LABEL_DEFAULT], pos_name_cb,
                       nullptr, data);
    // The source button and the step can be selected; the up button's name is only a label.
    return 2;
}

GuiObject *list_getobj_cb(int relrow, int col, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    TrimListObjs *o = PAGE_Objs<TrimListObjs>();
    // Any column but 0 gives the step, which is also the row's last object.
    return col == 0 ? static_cast<GuiObject *>(&o->src[relrow]) : &o->step[relrow];
}

// ---- the editor

const char *button_cb(uint8_t &field, int dir, GuiTextSelect *sel) {
    // A disabled selector shows "None" and ignores turning, but the stored button is kept and
    // shows again once the step allows it.
    if (!GUI_IsTextSelectEnabled(sel)) return _tr("None");
    if (dir) {
        int b = field;
        // Stepping over the buttons this transmitter does not have; at most once round.
        for (int tries = 0; tries <= BUT_LAST; tries++) {
            // Only the sign of dir is used, so a larger turn also advances one button at a time
            // and each one can be checked.
            int next = GUI_TextSelectHelper(b, 0, BUT_LAST, dir > 0 ? 1 : -1, 1, 1, nullptr);
            // No movement means the helper has stopped at an end of the range.
            if (next == b) break;
            b = next;
            // 0, which stands for no button, is accepted without looking at the mask.
            if (b == 0 || !(Transmitter.ignored_buttons & CHAN_ButtonMask(b))) break;
        }
        field = static_cast<uint8_t>(b);
    }
    return INPUT_ButtonName(field);
}

// One callback for the five rows; data tells which field of the working copy is shown and changed.
// With dir 0 the button and switch rows only return their text.
const char *edit_value_cb(GuiObject *obj, int dir, void *data) {
    TrimState *s = st();
    auto *sel = static_cast<GuiTextSelect *>(obj);
    EditRow row = *static_cast<const EditRow *>(data);
    char *text = s->text[row];
    switch (row) {
        case EROW_SRC:
            s->trim.src = static_cast<uint8_t>(INPUT_SelectSource(s->trim.src, dir, nullptr));
            return INPUT_SourceName(text, MIXER_MapChannel(s->trim.src));
        // The list's callback is reused on the copy's step, which also updates the selectors that
        // depend on it.
        case EROW_STEP: return step_cb(obj, dir, &s->trim.step);
        case EROW_NEG: return button_cb(s->trim.neg, dir, sel);
        case EROW_POS: return button_cb(s->trim.pos, dir, sel);
        case EROW_SWITCH:
            if (!GUI_IsTextSelectEnabled(sel)) return _tr("None");
            if (dir) s->trim.sw = static_cast<uint8_t>(INPUT_SelectAbbrevSource(s->trim.sw, dir));
            return INPUT_SourceNameAbbrevSwitch(text, s->trim.sw);
    }
    return "";
}

// Lets the user pick a source by operating it. Only the input and switch rows react, and the
// switch row only while its selector is enabled.
void edit_input_cb(GuiObject *, int src, int32_t, void *data) {
    TrimState *s = st();
    EditRow row = *static_cast<const EditRow *>(data);
    if (row == EROW_SRC) {
        s->trim.src = static_cast<uint8_t>(
            INPUT_SelectInput(s->trim.src, MIXER_MapChannel(static_cast<unsigned>(src)), nullptr));
    } else if (row == EROW_SWITCH && GUI_IsTextSelectEnabled(&edit_objs()->value[EROW_SWITCH])) {
        s->trim.sw = static_cast<uint8_t>(src);
    }
}

const char *caption_cb(GuiObject *, const void *data) {
    return _tr(edit_captions[*static_cast<const EditRow *>(data)]);
}

int edit_row_cb(int absrow, int relrow, int y, void *) {
    if (absrow >= NUM_EDIT_ROWS) return 0;
    TrimEditObjs *o = edit_objs();
    // The row's identity comes from the absolute row, while the objects are taken from the slot on
    // screen.
    void *data = const_cast<EditRow *>(&edit_rows[absrow]);
    int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, h, &Display.label[LABEL_DEFAULT], caption_cb,
                       nullptr, data);
    GuiInputCallback input = absrow == EROW_SRC || absrow == EROW_SWITCH ? edit_input_cb : nullptr;
    GUI_CreateTextSourcePlate(&o->value[relrow], 60, y, 63, h, &Display.label[LABEL_DEFAULT],
                              nullptr, edit_value_cb, input, data);
    return 1;
}

GuiObject *edit_getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= NUM_EDIT_ROWS) return nullptr;
    return &edit_objs()->value[relrow];
}

unsigned edit_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        // Exit goes back to the list without storing; the working copy is dropped.
        PAGE_TrimInit(0);
        PAGE_SelectFirstObject();
        return 1;
    }
    return 0;
}

void save_cb(GuiObject *, const void *) {
    TrimState *s = st();
    Model.trims[s->index] = s->trim;
    // Has to follow the store, since the trim's buttons may have changed and the registration must
    // see the new ones.
    MIXER_RegisterTrimButtons();
    PAGE_RemoveAllObjects();
    PAGE_TrimInit(0);
    PAGE_SelectFirstObject();
}

const char *text_cb(GuiObject *, const void *data) { return _tr(static_cast<const char *>(data)); }

void edit_cb(GuiObject *, const void *data) {
    // Read first, because data points into the list's objects, which are removed further down.
    unsigned index = *static_cast<const uint8_t *>(data);
    TrimListObjs *lo = PAGE_Objs<TrimListObjs>();
    // The offset can only be taken while the list still exists; PAGE_TrimExit skips this when the
    // editor is open.
    int offset = GUI_ScrollableGetObjRowOffset(&lo->scrollable, GUI_GetSelected());
    current_selected = static_cast<uint16_t>(offset < 0 ? 0 : offset);
    PAGE_SetActionCB(edit_action_cb);
    // Marks the editor as open for enable_by_step and PAGE_TrimExit; PAGE_TrimInit clears it
    // again.
    PAGE_SetModal(1);
    TrimState *s = PAGE_NewState<TrimState>();
    s->index = static_cast<uint8_t>(index);
    s->trim = Model.trims[index];
    PAGE_RemoveAllObjects();
    TrimEditObjs *o = PAGE_NewObjs<TrimEditObjs>();
    PAGE_ShowHeader(_tr("Edit"));
    int h = Display.metrics.line_height;
    GUI_CreateButtonPlateText(&o->save, 77, 0, 50, h, &Display.label[LABEL_DEFAULT], text_cb,
                              save_cb, "Save");
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, NUM_EDIT_ROWS, edit_row_cb, edit_getobj_cb,
                         nullptr, nullptr);
    // Brings the selectors in line with the trim's present step before the user has turned
    // anything.
    enable_by_step(s->trim.step);
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, 0));
}
}  // namespace

void PAGE_TrimInit(int8_t) {
    // Besides closing the editor, this tells step_cb that the list's objects are in use from here
    // on.
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    TrimListObjs *o = PAGE_NewObjs<TrimListObjs>();
    PAGE_ShowHeader(_tr("Input"));
    int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->step_head, 46, 0, 30, h, &Display.label[LABEL_DEFAULT], text_cb, nullptr,
                       "Step");
    GUI_CreateLabelBox(&o->pos_head, 88, 0, 30, h, &Display.label[LABEL_DEFAULT], text_cb, nullptr,
                       "Trim +");
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, NUM_TRIMS, list_row_cb, list_getobj_cb,
                         nullptr, nullptr);
    // Returns to the row and column last used, whether the user comes from another page or back
    // from the editor.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
}

void PAGE_TrimEvent() {}

void PAGE_TrimExit() {
    if (PAGE_GetModal()) return;  // the editor: its row offset was kept when it opened
    TrimListObjs *o = PAGE_Objs<TrimListObjs>();
    GuiObject *sel = GUI_GetSelected();
    // Only an object in the list has a row offset; with anything else selected the previous offset
    // is kept.
    if (sel && (sel->flags & OBJF_IN_SCROLLABLE)) {
        int offset = GUI_ScrollableGetObjRowOffset(&o->scrollable, sel);
        current_selected = static_cast<uint16_t>(offset < 0 ? 0 : offset);
    }
}

void TRIMPAGE_ResetState() { current_selected = 0; }
