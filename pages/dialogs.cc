/*
 * Shows safety, binding, warning and confirmation dialogs, one at a time, through a single dialog
 * object. The show functions prepare a text and call open, which records the kind in dialog once
 * the dialog exists; the close callback clears that kind and then acts on the answer. A request
 * made while another kind is up is dropped. Safety and binding requests may be repeated to refresh
 * their text, which is redrawn only when its checksum changes. The protocol code reaches five of
 * these functions through a table that PAGE_RegisterDialogs hands over.
 */
#include "pages/dialogs.h"

#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/timer.h"
#include "core/trims.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
enum DialogKind : uint8_t {
    DIALOG_NONE,
    DIALOG_SAFETY,
    DIALOG_BINDING,
    DIALOG_WARNING,
    DIALOG_STDMIXER,
    DIALOG_PERMTIMER,
};

struct Box {
    int x, y, w, h;
};
constexpr Box SAFETY_BOX = {2, 5, 124, 54};
constexpr Box BINDING_BOX = {2, 2, 124, 60};
constexpr Box WARNING_BOX = {5, 5, 118, 54};
constexpr Box CONFIRM_BOX = {2, 2, 124, 60};

constexpr uint64_t ALL_SOURCES = ~0ULL;
// Longer model names are cut to this many characters in the binding text.
constexpr int MODEL_NAME_SHOWN = 9;

GuiDialog dialog_obj;  // the one dialog object, in an area that no page lays objects over
// Can still name a kind after a page has removed the object, so test it together with
// PAGE_DialogVisible.
DialogKind dialog;
// Checksum of the text last drawn; it is set when a safety or binding dialog opens, so the first
// refresh with the same text draws nothing.
uint32_t dialogcrc;
// Read by the dialog while it is open, so writers check first that none is showing.
char dlg_string[DLG_STRING_SIZE];
// The safety and binding texts: their own buffer, since every label rewrites tempstring.
char dlg_text[128];
// A cleared bit is a source the user has accepted with OK although it is not at its safe value.
uint64_t safety_enabled = ALL_SOURCES;
GuiObject *stdmixer_obj;
// Carries the timer's index from the question to permtimer_cb.
unsigned reset_timer;
// What a standard-mixer reset replaces, kept until the template has been read whole.
ModelData model_before_reset;

bool showing(DialogKind kind) { return PAGE_DialogVisible() && dialog == kind; }

// If the dialog cannot be created, dialog keeps its old value, so a kind is not recorded for
// something that never appeared.
bool open(DialogKind kind, const Box &box, GuiDialogTextCallback text_cb,
          GuiDialogCloseCallback close_cb, int buttons, void *data) {
    if (!GUI_CreateDialog(&dialog_obj, box.x, box.y, box.w, box.h, nullptr, text_cb, close_cb,
                          buttons, data)) {
        return false;
    }
    dialog = kind;
    return true;
}

// Closes with the given result; 0 tells the close callbacks that the program, not the user, ended
// the dialog.
void close_shown(int result) {
    if (PAGE_DialogVisible()) DialogClose(&dialog_obj, result);
    dialog = DIALOG_NONE;
}

// Lowest bit first: bit 0 the throttle channel as the protocol orders it, bit n source n.
int first_bit(uint64_t mask) {
    for (int bit = 0; bit < 64; bit++) {
        if (mask & (1ULL << bit)) return bit;
    }
    return -1;
}

// The sources the protocol reports as unsafe, less those already accepted.
uint64_t unsafe_sources() { return PROTOCOL_CheckSafe() & safety_enabled; }

// The safe position in percent, the same unit as the value printed beside it.
int safe_value(unsigned kind) {
    switch (kind) {
        case SAFE_MIN: return -100;
        case SAFE_ZERO: return 0;
        case SAFE_MAX: return 100;
        default: return 0;
    }
}

// Describes only the lowest unsafe source; with none the text is left empty.
void build_safety_text() {
    dlg_text[0] = 0;
    int bit = first_bit(unsafe_sources());
    if (bit < 0) return;
    // Bit 0 has to be translated into a source number through the protocol's channel order, while
    // the other bits are source numbers already.
    unsigned src = bit == 0 ? static_cast<unsigned>(PROTOCOL_MapChannel(SRC_THR, 22)) + 1
                            : static_cast<unsigned>(bit);
    char name[SOURCE_NAME_SIZE];
    INPUT_SourceName(name, src);
    int32_t value = MIXER_GetSourceVal(src, LIMIT_STEP_SAFETY) / 100;
    size_t len = strlcpy(dlg_text, name, sizeof dlg_text);
    // strlcpy returns the full length of the name; if that did not fit, the remaining size below
    // would wrap to a huge number.
    if (len >= sizeof dlg_text) return;
    // Indexed by bit and not by src, because the throttle's setting is stored under 0 whichever
    // channel it maps to.
    tfp_snprintf(dlg_text + len, sizeof dlg_text - len, _tr(" is %d%%,\nsafe value = %d%%"),
                 static_cast<int>(value), safe_value(Model.safety[bit]));
}

// Restores the full mask, so that earlier acceptances do not carry over to the next safety check,
// and then starts the protocol.
void confirm_safety() {
    safety_enabled = ALL_SOURCES;
    PROTOCOL_Init(1);
}

const char *text_cb(GuiObject *, void *) { return dlg_text; }

void safety_ok_cb(int result, void *) {
    dialog = DIALOG_NONE;
    if (!result) return;  // closed because everything became safe; that path confirms itself
    int bit = first_bit(unsafe_sources());
    // OK accepts one source at a time. If bits 0 and 3 are unsafe, the first OK clears bit 0 and
    // the protocol waits; the next call of PAGE_ShowSafetyDialog asks about bit 3, and accepting
    // that starts it.
    if (bit >= 0) safety_enabled &= ~(1ULL << bit);
    if (unsafe_sources() == 0) confirm_safety();
}

void build_binding_text() {
    char name[MODEL_NAME_SHOWN + 1];
    strlcpy(name, Model.name, sizeof name);
    int len =
        tfp_snprintf(dlg_text, sizeof dlg_text, _tr("Binding %s...\nPress ENT to stop"), name);
    uint32_t left = PROTOCOL_Binding();
    // 0xFFFFFFFF stands for no countdown, so no time is added. Otherwise milliseconds become whole
    // seconds, rounded down: 4999 shows as 4.
    if (left != 0xFFFFFFFF && len >= 0 && static_cast<size_t>(len) < sizeof dlg_text) {
        tfp_snprintf(dlg_text + len, sizeof dlg_text - len, _tr("\n%d seconds left"),
                     static_cast<int>(left / 1000));
    }
}

void binding_ok_cb(int result, void *) {
    dialog = DIALOG_NONE;
    // Only the user's answer stops the binding; a close by PAGE_CloseBindingDialog passes 0 and
    // leaves the bind state alone.
    if (result) PROTOCOL_SetBindState(0);
}

// Redraws the dialog only when its text changed.
void refresh_text() {
    uint32_t crc = Crc(dlg_text, std::strlen(dlg_text));
    if (crc != dialogcrc) {
        dialogcrc = crc;
        GUI_Redraw(&dialog_obj);
    }
}

void warning_ok_cb(int, void *) { dialog = DIALOG_NONE; }

void stdmixer_cb(int result, void *) {
    // Cleared before anything else, so that the warning further down is not dropped as a second
    // dialog.
    dialog = DIALOG_NONE;
    if (!result) return;
    PAGE_RemoveHeader();
    // Copied before the first change, since mixers and limits are cleared ahead of reading the
    // template.
    model_before_reset = Model;
    std::memset(Model.mixers, 0, sizeof Model.mixers);
    for (Limit &limit : Model.limits) {
        // Zeroed first, so fields that the default does not set keep nothing of the old limit.
        limit = Limit{};
        MIXER_SetDefaultLimit(&limit);
    }
    if (!CONFIG_ReadTemplate(STANDARD_TEMPLATE)) {
        // A missing or broken template would leave the model half reset: keep it as it was.
        Model = model_before_reset;
        // The whole model, trims included, has just been put back, so the buttons are registered
        // again to match it.
        MIXER_RegisterTrimButtons();
        PAGE_ShowWarning(nullptr, _tr("Standard template\nmissing or broken"));
        return;
    }
    if (stdmixer_obj) GUI_Redraw(stdmixer_obj);
}

void permtimer_cb(int result, void *) {
    dialog = DIALOG_NONE;
    if (!result || reset_timer >= NUM_TIMERS) return;
    // Clears the value stored in the model before the timer itself is reset.
    Model.timer[reset_timer].val = 0;
    TIMER_Reset(reset_timer);
}

// Filled by position, so the order must follow the fields of ProtocolDialogs.
const ProtocolDialogs protocol_dialogs = {
    PAGE_DialogVisible,      PAGE_ShowSafetyDialog, PAGE_ShowBindingDialog,
    PAGE_CloseBindingDialog, PAGE_ShowModuleDialog,
};
}  // namespace

// A dialog that uses another object, such as the one behind PAGE_Confirm, does not count as
// visible here.
int PAGE_DialogVisible() {
    // A page that removed every object took the dialog with it.
    return dialog != DIALOG_NONE && (dialog_obj.flags & OBJF_USED) && objDIALOG == &dialog_obj;
}

// Meant to be called repeatedly: it opens the dialog, keeps its text current, and closes it once
// every source is safe or accepted.
void PAGE_ShowSafetyDialog() {
    if (PAGE_DialogVisible()) {
        if (dialog != DIALOG_SAFETY) return;
        if (unsafe_sources() == 0) {
            // The 0 makes safety_ok_cb return early, so the protocol is started once, by the call
            // below.
            close_shown(0);
            confirm_safety();
            return;
        }
        build_safety_text();
        refresh_text();
        return;
    }
    if (unsafe_sources() == 0) {
        confirm_safety();
        return;
    }
    build_safety_text();
    dialogcrc = Crc(dlg_text, std::strlen(dlg_text));
    open(DIALOG_SAFETY, SAFETY_BOX, text_cb, safety_ok_cb, DLG_OK, nullptr);
}

void PAGE_ShowBindingDialog(int update) {
    if (PAGE_DialogVisible()) {
        if (dialog != DIALOG_BINDING) return;
        build_binding_text();
        refresh_text();
        return;
    }
    // An update refreshes an open dialog but does not bring back one that the user has closed.
    if (update) return;
    build_binding_text();
    dialogcrc = Crc(dlg_text, std::strlen(dlg_text));
    open(DIALOG_BINDING, BINDING_BOX, text_cb, binding_ok_cb, DLG_OK, nullptr);
}

void PAGE_CloseBindingDialog() {
    if (showing(DIALOG_BINDING)) close_shown(0);
}

// The text is copied, so a caller may pass a local buffer, as PAGE_ShowModuleDialog does.
void PAGE_ShowWarning(const char *, const char *text) {
    if (PAGE_DialogVisible()) return;
    strlcpy(dlg_string, text, sizeof dlg_string);
    open(DIALOG_WARNING, WARNING_BOX, nullptr, warning_ok_cb, DLG_OK, dlg_string);
}

void PAGE_ShowLowBattDialog() { PAGE_ShowWarning(nullptr, _tr("Battery too low,\ncan't save!")); }

void PAGE_ShowInvalidModule() { PAGE_ShowWarning(nullptr, _tr("Bad/missing\nprotocol modules!")); }

// Names the first missing module and adds " ..." if there are more: with entries 1 and 3 set,
// entry 1 is named. Null entries are skipped.
void PAGE_ShowModuleDialog(const char *const missing[5]) {
    if (PAGE_DialogVisible()) return;
    const char *first = nullptr;
    bool more = false;
    for (int i = 0; i < 5; i++) {
        if (!missing[i]) continue;
        if (first) {
            more = true;
        } else {
            first = missing[i];
        }
    }
    char text[DLG_STRING_SIZE];
    int len = tfp_snprintf(text, sizeof text, "%s", _tr("Missing Modules:\n"));
    if (first && len >= 0 && static_cast<size_t>(len) < sizeof text) {
        len += tfp_snprintf(text + len, sizeof text - len, " %s%s", first, more ? " ..." : "");
    }
    PAGE_ShowWarning(nullptr, text);
}

// The model stays untouched until the user answers OK. obj is kept for the redraw after the reset,
// so it must outlive the dialog; null means no redraw.
void PAGE_ShowInvalidStandardMixerDialog(GuiObject *obj) {
    if (PAGE_DialogVisible()) return;
    stdmixer_obj = obj;
    strlcpy(dlg_string, _tr("Model needs reset\nfor standard mixer"), sizeof dlg_string);
    open(DIALOG_STDMIXER, CONFIRM_BOX, nullptr, stdmixer_cb, DLG_OK_CANCEL, dlg_string);
}

void PAGE_ShowResetPermTimerDialog(GuiObject *, unsigned timer) {
    if (PAGE_DialogVisible() || timer >= NUM_TIMERS) return;
    reset_timer = timer;
    // Timers are counted from 0 in the code and from 1 on the screen.
    tfp_snprintf(dlg_string, sizeof dlg_string,
                 _tr("Do you really want\nto reset the\n permanent timer %d?"),
                 static_cast<int>(timer + 1));
    open(DIALOG_PERMTIMER, CONFIRM_BOX, nullptr, permtimer_cb, DLG_OK_CANCEL, dlg_string);
}

void PAGE_RegisterDialogs() { PROTOCOL_SetDialogs(&protocol_dialogs); }

// Puts all dialog state back to its start values directly, without running a close callback, so a
// pending question is dropped unanswered.
void PAGE_ResetDialogs() {
    dialog_obj = GuiDialog{};
    dialog = DIALOG_NONE;
    dialogcrc = 0;
    dlg_string[0] = 0;
    dlg_text[0] = 0;
    safety_enabled = ALL_SOURCES;
    stdmixer_obj = nullptr;
    reset_timer = 0;
}
