// The mixer list: one row per output channel of the model and per virtual channel, with the
// channel's name (its limits, or a rename for a virtual channel), its template (the editor) and
// the source of its first line. A long press of R+ reorders the channels.
#include "pages/advanced/mixer_page.h"

#include <cstring>

#include "config/language.h"
#include "core/curves.h"
#include "core/datalog.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/dialogs.h"
#include "pages/main_boxes.h"
#include "pages/reorder_list.h"
#include "protocol/protocol.h"

namespace {
// Limit on the rows visible at once, not on the channels listed; row_cb refuses slots beyond it.
constexpr int MAX_ROWS_SHOWN = 16;

// A row uses either name or name_label, never both. The channel entries serve as callback data and
// src_name holds the text shown by the source label, so both must last as long as the widgets.
struct ListObjs {
    GuiScrollable scrollable;
    GuiButton name[MAX_ROWS_SHOWN];
    GuiLabel name_label[MAX_ROWS_SHOWN];
    GuiButton tmpl[MAX_ROWS_SHOWN];
    GuiLabel src[MAX_ROWS_SHOWN];
    uint8_t channel[MAX_ROWS_SHOWN];
    char src_name[MAX_ROWS_SHOWN][SOURCE_NAME_SIZE];
};

struct KeyboardObjs {
    GuiKeyboard keyboard;
};

uint16_t current_selected;  // the list's row offset, kept across visits
// Handed to BUTTON_RegisterCallback by address, so it must outlive the screen that registers it.
ButtonAction reorder_action;
char reorder_text[SOURCE_NAME_SIZE];
// Why the last new order was refused; the list rebuilt after the reorder screen shows it again,
// since rebuilding removes the message shown while the screen closed.
const char *reorder_refusal;

void refuse_reorder(const char *why) {
    reorder_refusal = why;
    PAGE_ShowWarning(nullptr, why);
}

ListObjs *list_objs() { return PAGE_Objs<ListObjs>(); }

// Maps a list row to a channel number, skipping outputs the model does not use: with 6 outputs,
// rows 0 to 5 are channels 0 to 5, and row 6 is the first virtual channel, NUM_OUT_CHANNELS.
unsigned channel_of_row(int row) {
    int outputs = Model.num_channels;
    return row < outputs ? static_cast<unsigned>(row)
                         : static_cast<unsigned>(NUM_OUT_CHANNELS + row - outputs);
}

bool has_cyclic_output() {
    for (int i = 0; i < Model.num_channels && i < NUM_OUT_CHANNELS; i++) {
        unsigned t = Model.templates[i];
        if (t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3) return true;
    }
    return false;
}

// True for the first three virtual channels of a helicopter while an output in use has a cyclic
// template. They then get fixed axis names and no rename, which both row_cb and getobj_cb take
// from here.
bool is_cyclic_input(unsigned channel) {
    return Model.type == MODELTYPE_HELI && channel >= NUM_OUT_CHANNELS &&
           channel < NUM_OUT_CHANNELS + 3 && has_cyclic_output();
}

// Each path that leaves the list calls this, or a long press of R+ would still reach
// reorder_press_cb on another screen. Page exit may call it again after a subscreen already has.
void unregister_reorder() { BUTTON_UnregisterCallback(&reorder_action); }

// The row the list comes back to after the screen that the selected object opens.
void remember_row() {
    // Acts only while the list is showing: on the other screens the page's objects are not
    // ListObjs. For the same reason callers use it before they change screen or remove the
    // objects.
    GuiObject *sel = GUI_GetSelected();
    if (MIXPAGE_State()->screen == MIXSCREEN_LIST && sel && (sel->flags & OBJF_IN_SCROLLABLE))
        current_selected =
            static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&list_objs()->scrollable, sel));
}

// ---- rename a virtual channel

void rename_done_cb(GuiObject *, int32_t *result) {
    // Only a result of 1 stores the typed name; otherwise the model keeps the old one. Either way
    // the list is rebuilt.
    MixerPageState *st = MIXPAGE_State();
    if (result && *result == 1)
        strlcpy(Model.virtname[st->rename_channel - NUM_OUT_CHANNELS], st->rename, VIRT_NAME_SIZE);
    PAGE_SetModal(0);
    MIXPAGE_ShowList();
}

void rename_cb(GuiObject *, const void *data) {
    // The number is copied out first because data points into the list's objects, which are
    // removed further down.
    unsigned ch = *static_cast<const uint8_t *>(data);
    MixerPageState *st = MIXPAGE_State();
    st->rename_channel = static_cast<uint8_t>(ch);
    remember_row();
    const char *name = Model.virtname[ch - NUM_OUT_CHANNELS];
    if (name[0]) {
        strlcpy(st->rename, name, sizeof st->rename);
    } else {
        // An unnamed channel starts from its default name, counted from 1: the first virtual
        // channel gives "Virt1". Accepting it unchanged stores it as the channel's name.
        tfp_snprintf(st->rename, sizeof st->rename, "Virt%d", ch - NUM_OUT_CHANNELS + 1);
    }
    unregister_reorder();
    PAGE_RemoveAllObjects();
    PAGE_SetModal(1);
    st->screen = MIXSCREEN_OTHER;
    KeyboardObjs *o = PAGE_NewObjs<KeyboardObjs>();
    // Static because the keyboard writes to it after this function has returned.
    static int32_t result;
    result = 0;
    GUI_CreateKeyboard(&o->keyboard, KEYBOARD_ALPHA, st->rename, VIRT_NAME_SIZE - 1, rename_done_cb,
                       &result);
}

// ---- rows

void limits_cb(GuiObject *, const void *data) {
    MixerPageState *st = MIXPAGE_State();
    // Clears what an earlier edit left in the shared setup; only the channel is set here, and
    // MIXPAGE_EditLimits loads the limit itself.
    std::memset(&st->setup, 0, sizeof st->setup);
    st->setup.channel = *static_cast<const uint8_t *>(data);
    remember_row();
    unregister_reorder();
    MIXPAGE_EditLimits();
}

void template_cb(GuiObject *, const void *data) {
    unsigned ch = *static_cast<const uint8_t *>(data);
    remember_row();
    // If the editor cannot be opened the list stays up, so the reorder callback must remain
    // registered until this test has passed.
    if (!MIXPAGE_OpenEditor(ch)) return;
    unregister_reorder();
    MIXPAGE_ChangeTemplate(1);
}

const char *template_name_cb(GuiObject *, const void *data) {
    unsigned t = Model.templates[*static_cast<const uint8_t *>(data)];
    // Only a helicopter has a swash; elsewhere a cyclic template is none, as the editor shows it.
    if (Model.type != MODELTYPE_HELI && t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3)
        t = MIXERTEMPLATE_NONE;
    return MIXER_TemplateName(t);
}

// Builds one row and returns how many of its objects can be selected: the template button, plus
// the name when it is a button. getobj_cb must give the same count and order, or the selection
// would land on a widget that was not created.
int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    ListObjs *o = list_objs();
    unsigned ch = channel_of_row(absrow);
    o->channel[relrow] = static_cast<uint8_t>(ch);
    const uint8_t *data = &o->channel[relrow];
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int h = Display.metrics.line_height;
    int selectable = 1;
    if (ch < NUM_OUT_CHANNELS) {
        GUI_CreateButtonPlateText(&o->name[relrow], 0, y, 35, h, desc, MIXPAGE_ChannelNameCB,
                                  limits_cb, data);
        selectable++;
    } else if (is_cyclic_input(ch)) {
        GUI_CreateLabelBox(&o->name_label[relrow], 0, y, 35, h, desc, MIXPAGE_ChannelNameCB,
                           nullptr, data);
    } else {
        GUI_CreateButtonPlateText(&o->name[relrow], 0, y, 35, h, desc, MIXPAGE_ChannelNameCB,
                                  rename_cb, data);
        selectable++;
    }
    GUI_CreateButtonPlateText(&o->tmpl[relrow], 36, y, 46, h, desc, template_name_cb, template_cb,
                              data);
    Mixer first;
    // The source is shown for a channel with at least one mixer line, and left out for a fixed
    // curve.
    if (MIXER_GetMixers(static_cast<int>(ch), &first, 1) && first.curve.type != CURVE_FIXED) {
        INPUT_SourceName(o->src_name[relrow], first.src);
        GUI_CreateLabelBox(&o->src[relrow], 84, y, 39, h, desc, nullptr, nullptr,
                           o->src_name[relrow]);
    }
    return selectable;
}

// Column 0 is the name and other columns the template. A cyclic input has just the template to
// select, whichever column is asked for.
GuiObject *getobj_cb(int relrow, int col, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    ListObjs *o = list_objs();
    unsigned ch = o->channel[relrow];
    bool name_selectable = ch < NUM_OUT_CHANNELS || !is_cyclic_input(ch);
    if (!name_selectable) return &o->tmpl[relrow];
    return col == 0 ? static_cast<GuiObject *>(&o->name[relrow]) : &o->tmpl[relrow];
}

// ---- reordering

const char *reorder_name_cb(uint8_t item) {
    // Items are channel numbers counted from 1, which leaves 0 free for a blank place; item 1
    // names channel 0.
    if (item == 0 || item == REORDER_EMPTY) return "";
    return MIXPAGE_ChanNameProtoCB(reorder_text, item - 1u);
}

// A call with a list only applies it. The call with null rebuilds the mixer list and then repeats
// a refusal, in that order, and clears it so that it is shown once.
void reorder_return_cb(uint8_t *list) {
    if (list) {
        MIXPAGE_ReorderChannels(list);
        return;
    }
    MIXPAGE_ShowList();
    if (reorder_refusal) PAGE_ShowWarning(nullptr, reorder_refusal);
    reorder_refusal = nullptr;
}

unsigned reorder_press_cb(uint32_t, unsigned flags, void *) {
    // A short press and the release are reported as not handled. The page and modal tests keep the
    // reorder screen from opening over another page or a dialog.
    if (!(flags & BUTTON_LONGPRESS) || (flags & BUTTON_RELEASE)) return 0;
    if (PAGE_GetID() != PG_MIXER || GUI_IsModal()) return 0;
    remember_row();
    unregister_reorder();
    MixerPageState *st = MIXPAGE_State();
    st->screen = MIXSCREEN_OTHER;
    PAGE_ShowReorderList(st->order, NUM_CHANNELS, 0, 0, reorder_name_cb, reorder_return_cb);
    return 1;
}

// Where the channel that was at (0-based) place `old` ends up, or -1 when it was dropped.
int new_place(const uint8_t *order, unsigned old) {
    // Entries count from 1 while places count from 0: with an order starting 2, 1, channel 0 is
    // found at place 1. The first match wins if a channel is listed twice.
    for (int j = 0; j < NUM_CHANNELS; j++)
        if (order[j] == old + 1) return j;
    return -1;
}

// A source byte naming a channel, moved with it; other sources stay.
uint8_t moved_source(const int *place, uint8_t src) {
    // The invert bit is set aside for the comparison and put back on the result. With channel
    // index 0 going to place 3, an inverted SRC_CH1 becomes an inverted SRC_CH1 + 3. A source
    // whose channel was dropped is left unchanged.
    unsigned n = src & SOURCE_MASK;
    if (n < SRC_CH1 || n >= SRC_CH1 + NUM_CHANNELS) return src;
    int to = place[n - SRC_CH1];
    if (to < 0) return src;
    return static_cast<uint8_t>((src & SOURCE_INVERT) | (SRC_CH1 + to));
}

// The logger's value number of channel index 0.
constexpr unsigned LOGGED_CHANNEL = unsigned{DLOG_INPUTS} + unsigned{SRC_CH1} - 1;

// The flags are packed eight to a byte, lowest bit first: value 10 is bit 2 of byte 1.
bool datalog_bit(const uint8_t *bits, unsigned n) { return bits[n / 8] & (1u << (n % 8)); }
void set_datalog_bit(uint8_t *bits, unsigned n, bool on) {
    if (on) {
        bits[n / 8] = static_cast<uint8_t>(bits[n / 8] | (1u << (n % 8)));
    } else {
        bits[n / 8] = static_cast<uint8_t>(bits[n / 8] & ~(1u << (n % 8)));
    }
}
}  // namespace

MixerPageState *MIXPAGE_State() { return PAGE_State<MixerPageState>(); }

int MIXPAGE_NumRows() { return Model.num_channels + NUM_VIRT_CHANNELS; }

// Writes up to SOURCE_NAME_SIZE bytes to the caller's buffer and returns it. A reversed output in
// use gets a leading "!". The first five channels also show the input that the protocol's map
// gives them, as in "1-" followed by its short name.
const char *MIXPAGE_ChanNameProtoCB(char *buffer, unsigned channel) {
    const uint8_t *map = PROTOCOL_ChannelMap(Model.protocol);
    bool reversed = channel < NUM_OUT_CHANNELS && channel < Model.num_channels &&
                    (Model.limits[channel].flags & CH_REVERSE);
    if (is_cyclic_input(channel)) {
        static constexpr const char *axis[3] = {"AIL", "ELE", "COL"};
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s-%s", _tr("CYC"),
                     _tr(axis[channel - NUM_OUT_CHANNELS]));
    } else if (map && channel < 5) {
        char abbrev[SOURCE_NAME_SIZE];
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%d-%s", reversed ? "!" : "", channel + 1,
                     INPUT_SourceNameAbbrevSwitch(abbrev, map[channel]));
    } else {
        char name[SOURCE_NAME_SIZE];
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s", reversed ? "!" : "",
                     INPUT_SourceName(name, SRC_CH1 + channel));
    }
    return buffer;
}

const char *MIXPAGE_ChannelNameCB(GuiObject *, const void *data) {
    // Four buffers are used in turn, so the last four names stay valid together; a fifth call
    // overwrites the oldest.
    static char names[4][SOURCE_NAME_SIZE];
    static unsigned next;
    char *buffer = names[next++ % 4];
    return MIXPAGE_ChanNameProtoCB(buffer, *static_cast<const uint8_t *>(data));
}

// Formats the int8_t that data points to and ignores the direction, so it cannot change the value.
// The text is static and lasts until the next call.
const char *PAGEMIXER_SetNumberCB(GuiObject *, int, void *data) {
    static char text[8];
    tfp_snprintf(text, sizeof text, "%d", *static_cast<int8_t *>(data));
    return text;
}

// order holds NUM_CHANNELS entries: for each new place, the old channel number counted from 1, or
// a blank. Both refusals come before the first write to the model, so a return of 0 leaves it
// unchanged; the new tables are built in local copies and then stored together.
int MIXPAGE_ReorderChannels(const uint8_t *order) {
    reorder_refusal = nullptr;
    int place[NUM_CHANNELS];
    for (int c = 0; c < NUM_CHANNELS; c++) place[c] = new_place(order, c);
    // The swash outputs always read virtual channels 1..3.
    if (Model.type == MODELTYPE_HELI) {
        // This looks at all outputs, including those beyond num_channels, so a cyclic template on
        // an unused output also pins the three virtual channels.
        bool cyclic = false;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            if (Model.templates[i] >= MIXERTEMPLATE_CYC1 &&
                Model.templates[i] <= MIXERTEMPLATE_CYC3)
                cyclic = true;
        for (int v = 0; cyclic && v < 3; v++) {
            if (order[NUM_OUT_CHANNELS + v] != NUM_OUT_CHANNELS + v + 1) {
                refuse_reorder(_tr("The swash needs\nVirt1-3 in place"));
                return 0;
            }
        }
    }
    // Static, so entries past count may be left from an earlier call; only the first count are
    // used.
    static Mixer lines[NUM_MIXERS];
    int count = 0;
    for (int j = 0; j < NUM_CHANNELS; j++) {
        unsigned id = order[j];
        if (id == 0 || id == REORDER_EMPTY || id > NUM_CHANNELS) continue;
        // Collects lines by their new channel while keeping their order within it. A channel
        // listed twice has its lines copied twice, which is how the total can outgrow the table.
        for (const Mixer &m : Model.mixers) {
            if (m.src == SOURCE_NONE || m.dest != id - 1) continue;
            if (count == NUM_MIXERS) {
                refuse_reorder(_tr("Not enough room\nfor the mixers"));
                return 0;
            }
            lines[count] = m;
            lines[count].dest = static_cast<uint8_t>(j);
            count++;
        }
    }
    // The destination was set above; the inputs and switches of the lines may name moved channels
    // as well and have to follow them.
    for (int i = 0; i < count; i++) {
        lines[i].src = moved_source(place, lines[i].src);
        lines[i].sw = moved_source(place, lines[i].sw);
    }
    Limit limits[NUM_OUT_CHANNELS];
    uint8_t templates[NUM_CHANNELS];
    char names[NUM_VIRT_CHANNELS][VIRT_NAME_SIZE];
    for (int j = 0; j < NUM_CHANNELS; j++) {
        unsigned id = order[j];
        bool real = id != 0 && id != REORDER_EMPTY && id <= NUM_CHANNELS;
        // A blank place gets no template. What else moves depends on the kind of place: limits
        // exist only for outputs and names only for virtual channels, so a channel crossing
        // between the two starts with default limits or an empty name.
        unsigned old = real ? id - 1 : static_cast<unsigned>(j);
        templates[j] = real ? Model.templates[old] : static_cast<uint8_t>(MIXERTEMPLATE_NONE);
        if (j < NUM_OUT_CHANNELS) {
            if (real && old < NUM_OUT_CHANNELS) {
                limits[j] = Model.limits[old];
            } else {
                limits[j] = Limit{};
                MIXER_SetDefaultLimit(&limits[j]);
            }
        } else {
            const char *name =
                real && old >= NUM_OUT_CHANNELS ? Model.virtname[old - NUM_OUT_CHANNELS] : "";
            strlcpy(names[j - NUM_OUT_CHANNELS], name, VIRT_NAME_SIZE);
        }
    }
    for (int j = 0; j < NUM_OUT_CHANNELS; j++)
        limits[j].safetysw = moved_source(place, limits[j].safetysw);

    std::memcpy(Model.limits, limits, sizeof limits);
    std::memcpy(Model.templates, templates, sizeof templates);
    std::memcpy(Model.virtname, names, sizeof names);
    // Cleared first so that old lines beyond count do not survive behind the new ones.
    std::memset(Model.mixers, 0, sizeof Model.mixers);
    std::memcpy(Model.mixers, lines, sizeof(Mixer) * count);
    // From here on, the other places in the model that name a channel are redirected, so that
    // trims, timers and switches keep following the same channel.
    for (Trim &t : Model.trims) {
        t.src = moved_source(place, t.src);
        t.sw = moved_source(place, t.sw);
    }
    for (Timer &t : Model.timer) {
        t.src = moved_source(place, t.src);
        t.resetsrc = moved_source(place, t.resetsrc);
    }
    Model.train_sw = moved_source(place, Model.train_sw);
    // In channel mode the trainer map names output channels: the student keeps the surface.
    if (PPMIN_Mode(Model.ppmin_mode) == PPMIN_CHANNEL) {
        for (int8_t &target : Model.ppm_map)
            if (target >= 0 && target < NUM_CHANNELS && place[target] >= 0)
                target = static_cast<int8_t>(place[target]);
    }
    Model.datalog_enable = moved_source(place, Model.datalog_enable);
    // Per-source tables indexed by the channel's source number.
    uint8_t safety[NUM_CHANNELS];
    // Both tables are read out in full before being written, as moving entries in place would lose
    // one side of a swap: with channels 0 and 1 exchanged, writing 1 would destroy the value still
    // needed for 0.
    uint8_t logged[NUM_CHANNELS];
    for (int c = 0; c < NUM_CHANNELS; c++) {
        safety[c] = Model.safety[SRC_CH1 + c];
        logged[c] = datalog_bit(Model.datalog_source, LOGGED_CHANNEL + c);
    }
    for (int c = 0; c < NUM_CHANNELS; c++) {
        // A dropped channel has nowhere to go, and a slot into which no channel moves keeps its
        // old contents.
        if (place[c] < 0) continue;
        Model.safety[SRC_CH1 + place[c]] = safety[c];
        set_datalog_bit(Model.datalog_source, LOGGED_CHANNEL + place[c], logged[c]);
    }
    for (LayoutElem &e : Model.elem) {
        // An element at 0,0 marks the end of the layout.
        if (e.x == 0 && e.y == 0) break;
        unsigned src = e.src;
        // Each element type numbers channels in its own way. Boxes count from BOX_SRC_CHANNEL,
        // bars from 1, and toggles hold a source byte with its invert bit. For channel index 2
        // moving to 5, a bar's 3 becomes 6. Elements showing a dropped channel are left as they
        // are.
        if ((e.type == ELEM_SMALLBOX || e.type == ELEM_BIGBOX) && src >= BOX_SRC_CHANNEL &&
            src < BOX_SRC_CHANNEL + NUM_CHANNELS && place[src - BOX_SRC_CHANNEL] >= 0) {
            e.src = BOX_SRC_CHANNEL + place[src - BOX_SRC_CHANNEL];
        } else if (e.type == ELEM_BAR && src >= 1 && src <= NUM_CHANNELS && place[src - 1] >= 0) {
            e.src = 1 + place[src - 1];
        } else if (e.type == ELEM_TOGGLE) {
            e.src = moved_source(place, static_cast<uint8_t>(src));
        }
    }
    MIXER_SetMixers(nullptr, 0);
    return 1;
}

// Rebuilds the list from the model and is the way back from the subscreens. It clears the modal
// state they may have set and marks the screen as the list, on which remember_row depends.
void MIXPAGE_ShowList() {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    MIXPAGE_State()->screen = MIXSCREEN_LIST;
    ListObjs *o = PAGE_NewObjs<ListObjs>();
    PAGE_ShowHeader(_tr("Mixer    Reorder:Hold R+"));
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, MIXPAGE_NumRows(), row_cb, getobj_cb, nullptr,
                         nullptr);
    // Needs the finished scrollable: it scrolls to the remembered row and selects the object
    // there.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
    // Registered anew on each showing, as the ways out of the list remove it.
    BUTTON_RegisterCallback(&reorder_action, CHAN_ButtonMask(BUT_TRIM_R_POS),
                            BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY, reorder_press_cb,
                            nullptr);
}

void PAGE_MixerInit(int8_t) {
    // The state has to exist before the list is shown, because MIXPAGE_ShowList writes the current
    // screen into it.
    PAGE_NewState<MixerPageState>();
    MIXPAGE_ShowList();
}

void PAGE_MixerEvent() {
    MixerPageState *st = MIXPAGE_State();
    // Graphs are redrawn only when the mixer reports a change in the inputs cached in raw.
    if (MIXER_GetCachedInputs(st->raw, 100)) MIXPAGE_RedrawGraphs();
}

void PAGE_MixerExit() {
    // Has an effect only if the page is left from the list itself; from a subscreen the row saved
    // on opening it is kept.
    remember_row();
    unregister_reorder();
}

// Touches only the variables that outlive the page, not the page state, so the next visit starts
// at the top row.
void MIXPAGE_ResetState() {
    current_selected = 0;
    unregister_reorder();
}
