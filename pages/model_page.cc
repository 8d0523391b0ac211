// The model setup page: file actions, name, icon, model type, power, trainer input, protocol and
// binding, fixed ID, channel count and mixer mode; and in its place the helicopter swash, the
// protocol options and the trainer sub-screens and the two keyboards.
#include "pages/model_page.h"

#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/mixer_standard.h"
#include "core/remap_channels.h"
#include "core/target.h"
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/dialogs.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
// Must match the number of Row values: row_cb indexes row_captions with the row number and makes
// no range check, and the list is created with this many rows.
constexpr int NUM_ROWS = 10;
constexpr int CAPTION_X = 0;
constexpr int WIDGET_X = 63;
constexpr int WIDGET_W = 59;
constexpr int SUB_WIDGET_W = 60;
constexpr int NAME_KEYS = 20;
constexpr unsigned MAX_FIXED_ID = 999999;
constexpr int FIXED_ID_TEXT = 12;  // 11 characters and the end
// Three setting rows and one row for each trainer input. It also sizes the arrays in SubObjs,
// which the swash and protocol option screens share, so a sub-screen must not have more rows than
// this.
constexpr int TRAIN_ROWS = 11;
constexpr int SWASH_ROWS = 7;

// The order is the order on screen. row_captions is indexed by these values, while row_cb and
// getobj_cb switch on them, so a new row needs an entry in all three and a larger NUM_ROWS.
enum Row {
    ROW_FILE,
    ROW_NAME,
    ROW_ICON,
    ROW_TYPE,
    ROW_POWER,
    ROW_PPMIN,
    ROW_PROTOCOL,
    ROW_FIXED_ID,
    ROW_CHANNELS,
    ROW_MIXER_MODE
};

// The protocol row has no caption because its selector is drawn in the caption column; row_cb
// skips the label when the entry is null.
constexpr const char *row_captions[NUM_ROWS] = {
    "File",   "Model name", "Icon",     "Model type", "Tx power",
    "PPM In", nullptr,      "Fixed ID", "# Channels", "Mixer GUI",
};
// The index is the action number. The first three go unchanged to MODELPage_ShowLoadSave(), so
// they must keep the order it expects; Reset has to stay last because FILE_RESET is also the upper
// limit of the selector.
constexpr const char *file_actions[] = {"Load...", "Copy To...", "Template..", "Reset"};
constexpr int FILE_RESET = 3;
constexpr const char *model_types[MODELTYPE_LAST] = {"Heli", "Plane", "Multi"};
constexpr const char *power_names[TXPOWER_LAST] = {
    "100uW", "300uW", "1mW", "3mW", "10mW", "30mW", "100mW", "150mW",
};
constexpr const char *ppmin_modes[] = {"None", "Channel", "Stick", "Extend"};
constexpr const char *swash_captions[SWASH_ROWS] = {
    "SwashType", "ELE Inv", "AIL Inv", "COL Inv", "ELE Mix", "AIL Mix", "COL Mix",
};
// swashmix holds aileron, elevator, collective; the rows list elevator first.
constexpr int swash_mix_index[3] = {1, 0, 2};
// In the order of the three "Inv" captions, so sub-screen row 1 takes index 0.
constexpr uint8_t swash_inv_bit[3] = {SWASH_INV_ELEVATOR, SWASH_INV_AILERON, SWASH_INV_COLLECTIVE};

// Widgets of the main list, filled in row by row by row_cb. A row may not have been created yet,
// so code that redraws a widget of another row tests OBJF_USED first.
struct ModelObjs {
    GuiScrollable scrollable;
    GuiLabel caption[NUM_ROWS];
    GuiTextSelect file, type, power, ppmin, protocol, channels, mixer_mode;
    GuiButton name, icon, bind, fixed_id;
};

// Shared by the swash, protocol option and trainer screens. It takes the place of ModelObjs as the
// page's object block, so objs() is meant for the main list and sub_objs() for a sub-screen.
struct SubObjs {
    GuiScrollable scrollable;
    GuiLabel caption[TRAIN_ROWS];
    GuiTextSelect value[TRAIN_ROWS];
};

struct KeyboardObjs {
    GuiKeyboard keyboard;
};

// Values that must outlast a single callback. The keyboard is given a pointer to keyboard_result,
// so that cannot be a local variable, and fixed_id keeps the text that its button draws.
struct ModelState {
    uint8_t file_action;
    char fixed_id[FIXED_ID_TEXT];
    int32_t keyboard_result;
};

// Row offset of the last selection in the main list. It lives outside the page state so that
// PAGE_ModelInit can select the same row again after a sub-screen, keyboard or dialog.
uint16_t current_selected;
// The power chosen last while the protocol had an amplifier; outlives a rebuild of the page.
TxPower last_power = TXPOWER_150mW;

ModelObjs *objs() { return PAGE_Objs<ModelObjs>(); }
SubObjs *sub_objs() { return PAGE_Objs<SubObjs>(); }
ModelState *state() { return PAGE_State<ModelState>(); }

// The row number itself travels in the callback's data pointer; nothing is pointed to, and
// data_row turns it back.
void *row_data(int row) { return reinterpret_cast<void *>(static_cast<intptr_t>(row)); }
int data_row(const void *data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

const char *caption_cb(GuiObject *, const void *data) {
    return _tr(static_cast<const char *>(data));
}

// Copies `text` to tempstring, cut with two dots at the end until it fits `width` - 2.
const char *shortened(const char *text, int width) {
    // The text is worked on in tempstring, so the result holds only until tempstring is next
    // written.
    strlcpy(tempstring, text, sizeof tempstring);
    uint16_t w, h;
    LCD_SetFont(Display.label[LABEL_DEFAULT].font);
    LCD_GetStringDimensions(tempstring, &w, &h);
    size_t len = std::strlen(tempstring);
    // Each pass drops the last character and puts the dots over the two bytes before the cut. If
    // "ABCDEF" is too wide it becomes "ABC..", and if that is still too wide, "AB..". The loop
    // also ends at length 0, so a very small width cannot run it below the start.
    while (w > width - 2 && len > 0) {
        len--;
        while (len > 0 && (static_cast<unsigned char>(tempstring[len]) & 0xC0) == 0x80) len--;
        tempstring[len] = 0;
        if (len >= 2) {
            tempstring[len - 2] = '.';
            tempstring[len - 1] = '.';
        }
        LCD_GetStringDimensions(tempstring, &w, &h);
    }
    return tempstring;
}

// The value callbacks both change a value and return its text, so they store the result back even
// when it is the same. Those with no follow-up work pass nullptr for changed.
int step(int value, int min, int max, int dir, int small, int big, int *changed) {
    return GUI_TextSelectHelper(value, min, max, dir, small, big, changed);
}

// Has to run before PAGE_RemoveAllObjects(), while the selected object and the list still exist.
// If the selection is not inside a scrollable, the offset stored earlier is kept.
void store_row_offset() {
    GuiObject *sel = GUI_GetSelected();
    if (sel && (sel->flags & OBJF_IN_SCROLLABLE))
        current_selected =
            static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&objs()->scrollable, sel));
}

void rebuild(int8_t) { PAGE_ModelInit(-1); }

// Sub-screens, keyboards and the chooser lock page changes; Exit comes back here.
unsigned sub_action_cb(uint32_t buttons, unsigned flags, void *) {
    // A release is reported as handled without doing anything, so the action happens on the press
    // alone.
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_ModelInit(-1);
        return 1;
    }
    return 0;
}

// Writes a changed model at once; a failed write is told and the model stays as it is.
void save_now() {
    // The changed test comes first, so an unchanged model is not written and cannot raise the
    // warning.
    if (CONFIG_IsModelChanged() && !CONFIG_WriteModel(CONFIG_GetCurrentModel()))
        PAGE_ShowWarning(nullptr, _tr("Saving the model\nfailed"));
}

// ---- file row

void reset_model() {
    CONFIG_ResetModel();
    // The reset stopped the radio: start the default model as a load would.
    MIXER_Init();
    // Channel values are worked out from the default model before the protocol is started, so that
    // it does not begin with those of the old one.
    MIXER_CalcChannels();
    PROTOCOL_Init(0);
    // The page is rebuilt before save_now(), because rebuilding removes all objects and a failed
    // write has to put its warning on the finished page.
    PAGE_ModelInit(-1);
    FullRedraw = 2;
    save_now();
}

// Turning the selector only picks the action; file_press_cb carries it out.
const char *file_cb(GuiObject *, int dir, void *) {
    ModelState *st = state();
    st->file_action =
        static_cast<uint8_t>(step(st->file_action, 0, FILE_RESET, dir, 1, 1, nullptr));
    return _tr(file_actions[st->file_action]);
}

void file_press_cb(GuiObject *, void *) {
    store_row_offset();
    unsigned action = state()->file_action;
    if (action == FILE_RESET) {
        // Nothing is reset here: reset_model is handed to the dialog as the function to run on
        // confirmation.
        PAGE_Confirm(_tr("Reset this model\nto the defaults?"), reset_model);
        return;
    }
    MODELPage_ShowLoadSave(static_cast<int>(action), rebuild);
}

// ---- name, icon

void name_done_cb(GuiObject *obj, int32_t *result) {
    // Common end of name entry, accepted or not. Only a result of 1 takes the text; anything else
    // leaves Model.name alone and just brings the page back.
    GUI_RemoveObj(obj);
    bool done = result && *result == 1;
    // Copied before PAGE_ModelInit(), since building and drawing the page uses tempstring for
    // other texts and would overwrite what was typed.
    if (done) strlcpy(Model.name, tempstring, sizeof Model.name);
    PAGE_ModelInit(-1);
    if (done) save_now();
}

void name_press_cb(GuiObject *, const void *) {
    store_row_offset();
    // The list gives way to the keyboard: page changes are locked, the objects are removed, and
    // the action callback is cleared so that model_action_cb does not answer Exit by leaving for
    // the menu.
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(nullptr);
    KeyboardObjs *k = PAGE_NewObjs<KeyboardObjs>();
    // The extra one is for the terminator, so up to 20 bytes of the name are kept.
    strlcpy(tempstring, Model.name, NAME_KEYS + 1);
    // A letter the keyboard's length cuts in half is left out whole.
    size_t len = std::strlen(tempstring);
    while (len > 0 && (static_cast<unsigned char>(Model.name[len]) & 0xC0) == 0x80) len--;
    // If a two-byte letter lies in bytes 19 and 20, the copy holds only its first half. Byte 20 of
    // the full name is a continuation byte, so len goes from 20 to 19 and the half letter is cut
    // off. For a shorter name the byte looked at is the terminator and nothing is lost.
    tempstring[len] = 0;
    state()->keyboard_result = 0;
    GUI_CreateKeyboard(&k->keyboard, KEYBOARD_ALPHA, tempstring, NAME_KEYS, name_done_cb,
                       &state()->keyboard_result);
}

const char *name_cb(GuiObject *, const void *) { return shortened(Model.name, WIDGET_W); }

// Shows the bare file name: the path is dropped up to the last slash and the rest is cut at the
// first dot, so "dir/heli.bmp" reads "heli". An empty icon path means the default icon.
const char *icon_cb(GuiObject *, const void *) {
    if (!Model.icon[0]) return _tr("Default");
    const char *file = std::strrchr(Model.icon, '/');
    file = file ? file + 1 : Model.icon;
    strlcpy(tempstring, file, sizeof tempstring);
    if (char *dot = std::strchr(tempstring, '.')) *dot = 0;
    return tempstring;
}

void icon_press_cb(GuiObject *, const void *) {
    store_row_offset();
    MODELPage_ShowLoadSave(LOAD_ICON, rebuild);
}

// ---- type, power, trainer

void redraw_mixer_mode() {
    // The mixer row may be scrolled out of view and not exist, so the redraw depends on OBJF_USED.
    if (objs()->mixer_mode.flags & OBJF_USED) GUI_Redraw(&objs()->mixer_mode);
}

const char *type_cb(GuiObject *obj, int dir, void *) {
    int changed;
    Model.type =
        static_cast<ModelType>(step(Model.type, 0, MODELTYPE_LAST - 1, dir, 1, 1, &changed));
    // mixer_mode_cb offers the standard mixer to helicopters alone, so changing to another type
    // must also leave that mode. Going back to helicopter does not bring the standard mode back.
    if (changed && Model.type != MODELTYPE_HELI) {
        Model.mixer_mode = MIXER_ADVANCED;
        redraw_mixer_mode();
    }
    // Pressing opens the swash screen, which exists for helicopters only; type_press_cb makes the
    // same test.
    GUI_TextSelectEnablePress(static_cast<GuiTextSelect *>(obj), Model.type == MODELTYPE_HELI);
    return _tr(model_types[Model.type]);
}

void type_press_cb(GuiObject *, void *) {
    store_row_offset();
    if (Model.type == MODELTYPE_HELI) MODELPAGE_Config();
}

const char *power_cb(GuiObject *, int dir, void *) {
    // Returns before the step, so turning the selector cannot alter the power of a protocol
    // without an amplifier.
    if (!PROTOCOL_HasPowerAmp(Model.protocol)) return _tr("Default");
    int changed;
    Model.tx_power = static_cast<TxPower>(
        step(Model.tx_power, TXPOWER_100uW, TXPOWER_LAST - 1, dir, 1, 1, &changed));
    // Remembered here so that change_protocol can restore it after a detour through a protocol
    // that has no amplifier.
    if (changed) last_power = Model.tx_power;
    return power_names[Model.tx_power];
}

void set_ppmin_mode(unsigned mode) {
    unsigned old = PPMIN_Mode(Model.ppmin_mode);
    // The mode sits in the top two bits and the channel count in the lower six. Mode 2 with 8
    // channels is 2 * 64 + 8 = 136; changing the mode keeps the 8.
    Model.ppmin_mode = static_cast<uint8_t>((mode << 6) | PPMIN_NumChannels(Model.ppmin_mode));
    // The trainer input is started or stopped only when the mode leaves or enters None. Going from
    // Channel to Stick changes the map and leaves the input running.
    if (old == PPMIN_NONE && mode != PPMIN_NONE) PPMin_Start();
    if (old != PPMIN_NONE && mode == PPMIN_NONE) PPMin_Stop();
    if (mode == PPMIN_CHANNEL) {
        // Filling the bytes with -1 marks each input as unmapped. In this mode the map holds
        // output channels counted from 0, so the loop gives input 1 to channel 1, and inputs
        // beyond the model's channels stay unmapped.
        std::memset(Model.ppm_map, -1, sizeof Model.ppm_map);
        // Only as many inputs as there are: a model of 16 channels maps the 8 inputs.
        for (int i = 0; i < Model.num_channels && i < MAX_PPM_IN_CHANNELS; i++)
            Model.ppm_map[i] = static_cast<int8_t>(i);
    } else if (mode == PPMIN_STICK) {
        // In stick mode the map holds input source numbers instead, where 0 or less means none;
        // the first four inputs get sources 1 to 4. Extend mode leaves the map as it was.
        std::memset(Model.ppm_map, -1, sizeof Model.ppm_map);
        for (int i = 0; i < 4; i++) Model.ppm_map[i] = static_cast<int8_t>(i + 1);
    }
}

const char *ppmin_cb(GuiObject *obj, int dir, void *) {
    int changed;
    unsigned mode = static_cast<unsigned>(
        step(PPMIN_Mode(Model.ppmin_mode), PPMIN_NONE, PPMIN_EXTEND, dir, 1, 1, &changed));
    // Only on a real change, because set_ppmin_mode refills the map and a plain redraw would
    // otherwise discard the user's assignments.
    if (changed) set_ppmin_mode(mode);
    GUI_TextSelectEnablePress(static_cast<GuiTextSelect *>(obj), mode != PPMIN_NONE);
    return _tr(ppmin_modes[mode]);
}

void ppmin_press_cb(GuiObject *, void *) {
    store_row_offset();
    if (PPMIN_Mode(Model.ppmin_mode) != PPMIN_NONE) MODELTRAIN_Config();
}

// ---- protocol, bind, fixed ID, channels, mixer mode

// A fresh protocol's options are 0; a numeric option whose range leaves 0 out starts at the
// nearest end of its range instead.
void clamp_options() {
    // Works on the options of the current protocol, so change_protocol calls it after the new
    // protocol is set and loaded.
    ProtoOptions table = PROTOCOL_GetOptions();
    for (int i = 0; i < NUM_PROTO_OPTS; i++) {
        const char *const *option = PROTOCOL_Option(table, i);
        if (!option) break;
        int min, max;
        // An option without a numeric range is a list of names, where 0 is simply the first entry
        // and needs no correction.
        if (!PROTOCOL_OptionRange(option, &min, &max, nullptr, nullptr)) continue;
        if (min > max) continue;
        // With a range of 5 to 20 the fresh 0 becomes 5; with -20 to -5 the next line makes it -5.
        if (Model.protocol_opts[i] < min) Model.protocol_opts[i] = static_cast<int16_t>(min);
        if (Model.protocol_opts[i] > max) Model.protocol_opts[i] = static_cast<int16_t>(max);
    }
}

void change_protocol(unsigned protocol) {
    // Fetched while Model.protocol still names the old protocol; RemapChannelsForProtocol needs
    // the old order at the end to move the channels to the new one.
    const uint8_t *old_map = PROTOCOL_ChannelMap(Model.protocol);
    // The old protocol is shut down before Model.protocol changes and the new one is loaded.
    PROTOCOL_DeInit();
    Model.protocol = protocol;
    PROTOCOL_Load(1);
    // 0 takes the new protocol's default, also from its table when its module is missing, so
    // the count always fits what the protocol can send.
    Model.num_channels = Model.protocol == PROTOCOL_NONE ? NUM_OUT_CHANNELS : 0;
    PROTOCOL_LimitNumChannels();
    // If 10mW was chosen, a protocol without an amplifier sets 150mW, and the next one with an
    // amplifier gets 10mW back from last_power.
    Model.tx_power = PROTOCOL_HasPowerAmp(Model.protocol) ? last_power : TXPOWER_150mW;
    // The values are positions or numbers in the old protocol's own options and mean nothing to
    // the new one.
    std::memset(Model.protocol_opts, 0, sizeof Model.protocol_opts);
    clamp_options();
    ModelObjs *o = objs();
    // The count and power were changed from outside their own callbacks, so their rows must be
    // redrawn, provided they are currently created.
    if (o->channels.flags & OBJF_USED) GUI_Redraw(&o->channels);
    if (o->power.flags & OBJF_USED) GUI_Redraw(&o->power);
    // The standard mixer sets its channel order directly from the new protocol; the advanced mixer
    // has the user's own channels, which are moved from the old order to the new.
    if (Model.mixer_mode == MIXER_STANDARD) {
        STDMIXER_SetChannelOrderByProtocol();
    } else {
        RemapChannelsForProtocol(old_map);
    }
    // The button's text depends on whether the new protocol binds by itself.
    if (o->bind.flags & OBJF_USED) GUI_Redraw(&o->bind);
}

const char *protocol_cb(GuiObject *obj, int dir, void *) {
    int changed;
    unsigned protocol = static_cast<unsigned>(
        step(static_cast<int>(Model.protocol), 0, PROTOCOL_COUNT - 1, dir, 1, 1, &changed));
    // Every step of the selector is a full protocol change. Passing over a protocol on the way to
    // another one loads it too, and clears the options set before.
    if (changed) change_protocol(protocol);
    // Evaluated after the change, so it reflects the new protocol: a press is offered only if
    // there is at least one option to show.
    GUI_TextSelectEnablePress(static_cast<GuiTextSelect *>(obj),
                              PROTOCOL_Option(PROTOCOL_GetOptions(), 0) != nullptr);
    if (Model.protocol == 0) return _tr("None");
    if (PROTOCOL_HasModule(Model.protocol)) return PROTOCOL_Name(Model.protocol);
    // The star marks a protocol whose module is not there.
    tfp_snprintf(tempstring, sizeof tempstring, "*%s", PROTOCOL_Name(Model.protocol));
    return tempstring;
}

void protocol_press_cb(GuiObject *, void *) {
    store_row_offset();
    if (PROTOCOL_Option(PROTOCOL_GetOptions(), 0)) MODELPROTO_Config();
}

const char *bind_cb(GuiObject *, const void *) {
    return PROTOCOL_AutoBindEnabled() ? _tr("Re-Init") : _tr("Bind");
}

void bind_press_cb(GuiObject *, const void *) {
    // The same test picks the label in bind_cb, so the two must change together: a protocol that
    // binds by itself is started again, any other is told to bind.
    if (PROTOCOL_AutoBindEnabled()) {
        PROTOCOL_Init(0);
    } else {
        PROTOCOL_Bind();
    }
}

const char *fixed_id_cb(GuiObject *, const void *) {
    // The text was formatted by PAGE_ModelInit, so a new ID shows up only after the page is
    // rebuilt, as fixed_id_done_cb does.
    return shortened(state()->fixed_id, WIDGET_W);
}

void fixed_id_done_cb(GuiObject *obj, int32_t *result) {
    GUI_RemoveObj(obj);
    // Read before PAGE_ModelInit(), whose page reuses tempstring. Any result but 1 keeps the old
    // ID.
    if (result && *result == 1) Model.fixed_id = static_cast<uint32_t>(exact_atoi(tempstring));
    PAGE_ModelInit(-1);
}

void fixed_id_press_cb(GuiObject *, const void *) {
    store_row_offset();
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(nullptr);
    KeyboardObjs *k = PAGE_NewObjs<KeyboardObjs>();
    // With no fixed ID set, the field offers the ID the protocol is using now. An ID of 1234567 is
    // above the keyboard's limit of 999999, so the field is then left empty.
    uint32_t id = Model.fixed_id ? Model.fixed_id : PROTOCOL_CurrentID();
    // An ID that the keyboard could not reach again starts the field empty.
    if (id && id <= MAX_FIXED_ID) {
        tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(id));
    } else {
        tempstring[0] = 0;
    }
    state()->keyboard_result = 0;
    GUI_CreateKeyboard(&k->keyboard, KEYBOARD_NUMPAD, tempstring, MAX_FIXED_ID, fixed_id_done_cb,
                       &state()->keyboard_result);
}

const char *channels_cb(GuiObject *, int dir, void *) {
    int max = PROTOCOL_NumChannels();
    // Keeps the range from turning upside down if the protocol reports no channels.
    if (max < 1) max = 1;
    Model.num_channels = static_cast<uint8_t>(step(Model.num_channels, 1, max, dir, 1, 1, nullptr));
    PROTOCOL_LimitNumChannels();  // a protocol without its module: its table bounds the count
    tfp_snprintf(tempstring, sizeof tempstring, "%d", Model.num_channels);
    return tempstring;
}

const char *mixer_mode_cb(GuiObject *obj, int dir, void *) {
    // The model type sets the upper end of the range, so the standard mode can be reached with a
    // helicopter only.
    int max = Model.type == MODELTYPE_HELI ? MIXER_STANDARD : MIXER_ADVANCED;
    int changed;
    unsigned mode = static_cast<unsigned>(step(Model.mixer_mode, 0, max, dir, 1, 1, &changed));
    if (changed) {
        if (mode == MIXER_STANDARD) {
            // The standard mixer is taken only if the model passes this check. Otherwise the mode
            // stays advanced and a dialog says so.
            if (STDMIXER_ValidateTraditionModel()) {
                Model.mixer_mode = MIXER_STANDARD;
                STDMIXER_SetChannelOrderByProtocol();
                STDMIXER_SaveSwitches();
            } else {
                Model.mixer_mode = MIXER_ADVANCED;
                PAGE_ShowInvalidStandardMixerDialog(obj);
            }
        } else {
            Model.mixer_mode = MIXER_ADVANCED;
        }
    }
    // Names the stored mode, not the one asked for, since the change may just have been refused.
    return STDMIXER_ModeName(Model.mixer_mode);
}

// ---- the list

int row_cb(int absrow, int, int y, void *) {
    // Creates the widgets of one row and returns how many of them can be selected: 1 as a rule, 2
    // for the protocol row, 0 for an unknown row. getobj_cb must be able to return that many for
    // the same row.
    ModelObjs *o = objs();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    const int h = Display.metrics.line_height;
    if (row_captions[absrow])
        GUI_CreateLabelBox(&o->caption[absrow], CAPTION_X, y, 0, h, desc, caption_cb, nullptr,
                           row_captions[absrow]);
    switch (absrow) {
        case ROW_FILE:
            GUI_CreateTextSelectPlate(&o->file, WIDGET_X, y, WIDGET_W, h, desc, file_press_cb,
                                      file_cb, nullptr);
            break;
        case ROW_NAME:
            GUI_CreateButtonPlateText(&o->name, WIDGET_X, y, WIDGET_W, h, desc, name_cb,
                                      name_press_cb, nullptr);
            break;
        case ROW_ICON:
            GUI_CreateButtonPlateText(&o->icon, WIDGET_X, y, WIDGET_W, h, desc, icon_cb,
                                      icon_press_cb, nullptr);
            break;
        case ROW_TYPE:
            GUI_CreateTextSelectPlate(&o->type, WIDGET_X, y, WIDGET_W, h, desc, type_press_cb,
                                      type_cb, nullptr);
            break;
        case ROW_POWER:
            GUI_CreateTextSelectPlate(&o->power, WIDGET_X, y, WIDGET_W, h, desc, nullptr, power_cb,
                                      nullptr);
            break;
        case ROW_PPMIN:
            GUI_CreateTextSelectPlate(&o->ppmin, WIDGET_X, y, WIDGET_W, h, desc, ppmin_press_cb,
                                      ppmin_cb, nullptr);
            break;
        case ROW_PROTOCOL:
            // Takes the caption's place: it starts at 0 and is 59 wide, which leaves a gap before
            // the bind button at 63.
            GUI_CreateTextSelectPlate(&o->protocol, CAPTION_X, y, WIDGET_W, h, desc,
                                      protocol_press_cb, protocol_cb, nullptr);
            GUI_CreateButtonPlateText(&o->bind, WIDGET_X, y, WIDGET_W, h, desc, bind_cb,
                                      bind_press_cb, nullptr);
            return 2;
        case ROW_FIXED_ID:
            GUI_CreateButtonPlateText(&o->fixed_id, WIDGET_X, y, WIDGET_W, h, desc, fixed_id_cb,
                                      fixed_id_press_cb, nullptr);
            break;
        case ROW_CHANNELS:
            GUI_CreateTextSelectPlate(&o->channels, WIDGET_X, y, WIDGET_W, h, desc, nullptr,
                                      channels_cb, nullptr);
            break;
        case ROW_MIXER_MODE:
            GUI_CreateTextSelectPlate(&o->mixer_mode, WIDGET_X, y, WIDGET_W, h, desc, nullptr,
                                      mixer_mode_cb, nullptr);
            break;
        default: return 0;
    }
    return 1;
}

GuiObject *getobj_cb(int relrow, int col, void *) {
    ModelObjs *o = objs();
    // relrow counts from the first row in view. With the list scrolled to row 4, relrow 2 is row
    // 6, the protocol row, where col tells the selector from the bind button.
    switch (relrow + GUI_ScrollableCurrentRow(&o->scrollable)) {
        case ROW_FILE: return &o->file;
        case ROW_NAME: return &o->name;
        case ROW_ICON: return &o->icon;
        case ROW_TYPE: return &o->type;
        case ROW_POWER: return &o->power;
        case ROW_PPMIN: return &o->ppmin;
        case ROW_PROTOCOL: return col == 0 ? static_cast<GuiObject *>(&o->protocol) : &o->bind;
        case ROW_FIXED_ID: return &o->fixed_id;
        case ROW_CHANNELS: return &o->channels;
        case ROW_MIXER_MODE: return &o->mixer_mode;
        default: return nullptr;
    }
}

unsigned model_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    // Stored on any press, before Exit leaves the page, so that coming back selects the same row.
    store_row_offset();
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_ChangeByID(PG_MENU, -1);
        return 1;
    }
    return 0;
}

// ---- sub-screens

void start_sub_screen(const char *title) {
    // First half of opening a sub-screen; show_sub_rows relies on the SubObjs made here. It
    // destroys the main list, so the press callbacks call store_row_offset() beforehand.
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(sub_action_cb);
    PAGE_NewObjs<SubObjs>();
    PAGE_ShowHeader(title);
}

GuiObject *sub_getobj_cb(int relrow, int, void *) {
    SubObjs *o = sub_objs();
    int row = relrow + GUI_ScrollableCurrentRow(&o->scrollable);
    // The bounds check keeps a row outside the arrays from yielding a pointer past their end.
    return row >= 0 && row < TRAIN_ROWS ? &o->value[row] : nullptr;
}

void show_sub_rows(int count, GuiRowCallback row_cb_fn) {
    SubObjs *o = sub_objs();
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, count, row_cb_fn, sub_getobj_cb, nullptr,
                         nullptr);
    // Sub-screens start at their first row; unlike the main list, their position is not
    // remembered.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, 0));
}

// Fills one caption and value pair. The row number picks the widgets and is also passed to the
// callbacks, which derive their array index from it. The caption is passed on as a pointer, so its
// text must outlive this call; translate is false for text that is already translated.
void sub_row(int row, int y, const char *caption, GuiSelectCallback press_cb,
             GuiValueCallback value_cb, bool translate = true) {
    SubObjs *o = sub_objs();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    const int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->caption[row], CAPTION_X, y, 0, h, desc, translate ? caption_cb : nullptr,
                       nullptr, caption);
    GUI_CreateTextSelectPlate(&o->value[row], WIDGET_X, y, SUB_WIDGET_W, h, desc, press_cb,
                              value_cb, row_data(row));
}

const char *swash_type_cb(GuiObject *, int dir, void *) {
    Model.swash_type = static_cast<SwashType>(
        step(Model.swash_type, SWASH_TYPE_NONE, SWASH_TYPE_LAST - 1, dir, 1, 1, nullptr));
    return MIXER_SwashType(Model.swash_type);
}

const char *swash_inv_cb(GuiObject *, int dir, void *data) {
    // Rows 1 to 3 are the inversions, so row 2 reads index 1, the aileron bit.
    uint8_t bit = swash_inv_bit[data_row(data) - 1];
    int on = step((Model.swash_invert & bit) != 0, 0, 1, dir, 1, 1, nullptr);
    Model.swash_invert =
        static_cast<uint8_t>(on ? Model.swash_invert | bit : Model.swash_invert & ~bit);
    return on ? _tr("Inverted") : _tr("Normal");
}

void swash_inv_press_cb(GuiObject *obj, void *data) {
    // A press flips the same bit that turning the selector sets, then redraws to show it.
    Model.swash_invert ^= swash_inv_bit[data_row(data) - 1];
    GUI_Redraw(obj);
}

const char *swash_mix_cb(GuiObject *, int dir, void *data) {
    // Rows 4 to 6 are the mixes. Row 4, "ELE Mix", gives index 0, which swash_mix_index turns into
    // swashmix[1], the elevator.
    uint8_t &mix = Model.swashmix[swash_mix_index[data_row(data) - 4]];
    mix = static_cast<uint8_t>(step(mix, 0, 100, dir, 1, 5, nullptr));
    tfp_snprintf(tempstring, sizeof tempstring, "%d", mix);
    return tempstring;
}

int swash_row_cb(int absrow, int, int y, void *) {
    if (absrow == 0) {
        sub_row(absrow, y, swash_captions[absrow], nullptr, swash_type_cb);
    } else if (absrow <= 3) {
        sub_row(absrow, y, swash_captions[absrow], swash_inv_press_cb, swash_inv_cb);
    } else {
        sub_row(absrow, y, swash_captions[absrow], nullptr, swash_mix_cb);
    }
    return 1;
}

const char *option_cb(GuiObject *, int dir, void *data) {
    int i = data_row(data);
    // Looked up again on each call. An option is either a number with a range or a list of names,
    // and the two branches below store different things in the same field: the number itself or
    // the position in the list.
    const char *const *option = PROTOCOL_Option(PROTOCOL_GetOptions(), i);
    if (!option) return "";
    int min, max, small, big;
    int changed = 0;
    int16_t &value = Model.protocol_opts[i];
    if (PROTOCOL_OptionRange(option, &min, &max, &small, &big)) {
        value = static_cast<int16_t>(step(value, min, max, dir, small, big, &changed));
        // The protocol is told only of a real change, not on a mere redraw.
        if (changed) PROTOCOL_SetOptions();
        tfp_snprintf(tempstring, sizeof tempstring, "%d", value);
        return tempstring;
    }
    int count = PROTOCOL_OptionValueCount(option);
    if (count < 1) return "";
    value = static_cast<int16_t>(step(value, 0, count - 1, dir, 1, 1, &changed));
    if (changed) PROTOCOL_SetOptions();
    // Entry 0 of the option is its caption, so value 0 shows option[1].
    return _tr(option[1 + value]);
}

int option_row_cb(int absrow, int, int y, void *) {
    const char *const *option = PROTOCOL_Option(PROTOCOL_GetOptions(), absrow);
    // No widgets for a row without an option, which the 0 reports to the list.
    if (!option) return 0;
    sub_row(absrow, y, option[0], nullptr, option_cb);
    return 1;
}

const char *centerpw_cb(GuiObject *, int dir, void *) {
    Model.ppmin_centerpw =
        static_cast<uint16_t>(step(Model.ppmin_centerpw, 1000, 1800, dir, 10, 50, nullptr));
    tfp_snprintf(tempstring, sizeof tempstring, "%d", Model.ppmin_centerpw);
    return tempstring;
}

const char *deltapw_cb(GuiObject *, int dir, void *) {
    Model.ppmin_deltapw =
        static_cast<uint16_t>(step(Model.ppmin_deltapw, 100, 700, dir, 10, 50, nullptr));
    tfp_snprintf(tempstring, sizeof tempstring, "%d", Model.ppmin_deltapw);
    return tempstring;
}

const char *ppm_count_cb(GuiObject *, int dir, void *) {
    int count =
        step(PPMIN_NumChannels(Model.ppmin_mode), 1, MAX_PPM_IN_CHANNELS, dir, 1, 1, nullptr);
    // Keeps the two mode bits and replaces the count: 200 is mode 3 with 8 channels, and choosing
    // 6 gives 192 + 6 = 198.
    Model.ppmin_mode = static_cast<uint8_t>((Model.ppmin_mode & 0xC0) | count);
    tfp_snprintf(tempstring, sizeof tempstring, "%d", count);
    return tempstring;
}

const char *train_sw_cb(GuiObject *, int dir, void *) {
    Model.train_sw = static_cast<uint8_t>(INPUT_SelectSource(Model.train_sw, dir, nullptr));
    return INPUT_SourceName(tempstring, Model.train_sw);
}

void train_sw_press_cb(GuiObject *obj, void *) {
    // A press toggles the inversion. With no switch chosen the value is 0 and stays so, since
    // there is nothing to invert.
    if (Model.train_sw & SOURCE_INVERT) {
        Model.train_sw &= ~SOURCE_INVERT;
    } else if (Model.train_sw) {
        Model.train_sw |= SOURCE_INVERT;
    }
    GUI_Redraw(obj);
}

void train_sw_input_cb(GuiObject *obj, int source, int32_t, void *) {
    int changed;
    // The widget passes in a source directly instead of a direction to step in; the row is redrawn
    // only if that changed the selection.
    Model.train_sw = static_cast<uint8_t>(
        INPUT_SelectInput(Model.train_sw, static_cast<unsigned>(source), &changed));
    if (changed) GUI_Redraw(obj);
}

const char *ppm_map_cb(GuiObject *, int dir, void *data) {
    // Rows 3 and up are the trainer inputs from 0. What the entry means depends on the mode: a
    // source number in stick mode, otherwise an output channel counted from 0 with -1 for none.
    int8_t &map = Model.ppm_map[data_row(data) - 3];
    if (PPMIN_Mode(Model.ppmin_mode) == PPMIN_STICK) {
        // An unmapped -1 has to become 0 first; converted straight to unsigned it would be a huge
        // source number.
        unsigned src = map < 0 ? 0 : static_cast<unsigned>(map);
        src = INPUT_SelectAbbrevSource(src, dir);
        map = static_cast<int8_t>(src);
        if (map <= 0) return _tr("None");
        return INPUT_SourceNameAbbrevSwitch(tempstring, src);
    }
    int max = Model.num_channels - 1;
    map = static_cast<int8_t>(step(map, -1, max < -1 ? -1 : max, dir, 1, 1, nullptr));
    if (map < 0) return _tr("None");
    // Stored from 0 but shown from 1, so 0 reads "Ch1".
    tfp_snprintf(tempstring, sizeof tempstring, _tr("Ch%d"), map + 1);
    return tempstring;
}

int train_row_cb(int absrow, int, int y, void *) {
    // Static because the labels go on using the caption pointers after this function has returned.
    static char ppm_captions[MAX_PPM_IN_CHANNELS][8];
    if (absrow == 0) {
        sub_row(absrow, y, "Center PW", nullptr, centerpw_cb);
    } else if (absrow == 1) {
        sub_row(absrow, y, "Delta PW", nullptr, deltapw_cb);
    } else if (absrow == 2) {
        // The third row depends on the mode: extend mode sets the number of channels there, the
        // other two choose the trainer switch.
        if (PPMIN_Mode(Model.ppmin_mode) == PPMIN_EXTEND) {
            sub_row(absrow, y, "Num Channels", nullptr, ppm_count_cb);
        } else {
            SubObjs *o = sub_objs();
            const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
            const int h = Display.metrics.line_height;
            GUI_CreateLabelBox(&o->caption[absrow], CAPTION_X, y, 0, h, desc, caption_cb, nullptr,
                               "Trainer Sw");
            GUI_CreateTextSourcePlate(&o->value[absrow], WIDGET_X, y, SUB_WIDGET_W, h, desc,
                                      train_sw_press_cb, train_sw_cb, train_sw_input_cb, nullptr);
        }
    } else {
        char *caption = ppm_captions[absrow - 3];
        // Row 3 writes "PPM1" into the first buffer. The text is translated here, so sub_row is
        // told not to translate it again.
        tfp_snprintf(caption, sizeof ppm_captions[0], _tr("PPM%d"), absrow - 2);
        sub_row(absrow, y, caption, nullptr, ppm_map_cb, false);
    }
    return 1;
}
}  // namespace

void PAGE_ModelInit(int8_t) {
    // Also the way back from the keyboards and sub-screens, so it undoes what they set: its own
    // action callback returns and page changes are allowed again. The argument is not used.
    PAGE_SetActionCB(model_action_cb);
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    ModelObjs *o = PAGE_NewObjs<ModelObjs>();
    ModelState *st = PAGE_NewState<ModelState>();
    st->file_action = 0;
    // Without an amplifier the power shown is a stand-in, not a choice to come back to.
    if (PROTOCOL_HasPowerAmp(Model.protocol)) last_power = Model.tx_power;
    // 0 stands for no fixed ID.
    if (Model.fixed_id) {
        tfp_snprintf(st->fixed_id, sizeof st->fixed_id, "%d", static_cast<int>(Model.fixed_id));
    } else {
        strlcpy(st->fixed_id, _tr("None"), sizeof st->fixed_id);
    }
    PAGE_ShowHeader(_tr("Model setup"));
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, NUM_ROWS, row_cb, getobj_cb, nullptr, nullptr);
    // Selects the row that store_row_offset() noted before the objects were removed.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
}

void PAGE_ModelEvent() {}

void PAGE_ModelExit() { store_row_offset(); }

void MODELPAGE_Config() {
    const char *title = Model.type == MODELTYPE_HELI    ? "Helicopter"
                        : Model.type == MODELTYPE_PLANE ? "Airplane"
                                                        : "Multirotor";
    start_sub_screen(_tr(title));
    // Only helicopters have rows here; for the other types the screen would show just its header.
    if (Model.type == MODELTYPE_HELI) show_sub_rows(SWASH_ROWS, swash_row_cb);
}

void MODELPROTO_Config() {
    start_sub_screen(PROTOCOL_Name(Model.protocol));
    int count = PROTOCOL_OptionCount(PROTOCOL_GetOptions());
    // Keeps the row numbers within Model.protocol_opts, which option_cb indexes with them.
    if (count > NUM_PROTO_OPTS) count = NUM_PROTO_OPTS;
    show_sub_rows(count, option_row_cb);
}

void MODELTRAIN_Config() {
    unsigned mode = PPMIN_Mode(Model.ppmin_mode);
    const char *title = mode == PPMIN_CHANNEL ? "Trainer Cfg (Channel)"
                        : mode == PPMIN_STICK ? "Trainer Cfg (Stick)"
                                              : "PPMIn Cfg (Extend)";
    start_sub_screen(_tr(title));
    // Extend mode stops after the channel count because it has no inputs to map; the other modes
    // add a row for each input.
    show_sub_rows(mode == PPMIN_EXTEND ? 3 : TRAIN_ROWS, train_row_cb);
}

// Puts back the starting values of the two variables that outlive a rebuild of the page: the first
// row, and 150mW as the remembered power.
void MODELPAGE_ResetState() {
    current_selected = 0;
    last_power = TXPOWER_150mW;
}
