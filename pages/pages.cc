/*
 * Drives which screen is live. A table of init, event and exit functions is indexed by cur_page; a
 * page change runs the old exit, switches the index, empties the GUI and then runs the new init.
 * Pages share one static objects area and one state area, so a page's data lasts only until
 * another page opens its own. Button events arrive in action_cb, which offers them to the
 * quick-page keys first and then to the handler the current page has installed. PAGE_Init
 * registers that callback, so it has to run before buttons can reach a page.
 */
#include "pages/pages.h"

#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "core/music.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/advanced/mixer_page.h"
#include "pages/dialogs.h"
#include "pages/layout_pages.h"
#include "pages/main_page.h"
#include "pages/model_page.h"
#include "pages/radio_pages.h"
#include "pages/standard/standard.h"
#include "pages/trim_page.h"
#include "protocol/protocol.h"

// Pages still to come are built by the stand-in until their own functions exist.
// clang-format off
const PageRow pages[PG_LAST] = {
    {PAGE_MainInit, PAGE_MainEvent, PAGE_MainExit},        // PG_MAIN
    {PAGE_MenuInit, nullptr, PAGE_MenuExit},               // PG_MENU
    {PAGE_ReverseInit, nullptr, nullptr},                  // PG_REVERSE
    {PAGE_DrExpInit, PAGE_DrExpEvent, nullptr},            // PG_DREXP
    {PAGE_SubtrimInit, nullptr, nullptr},                  // PG_SUBTRIM
    {PAGE_TravelAdjInit, nullptr, nullptr},                // PG_TRAVELADJ
    {PAGE_ThroCurvesInit, PAGE_CurvesEvent, nullptr},      // PG_THROCURVES
    {PAGE_PitCurvesInit, PAGE_CurvesEvent, nullptr},       // PG_PITCURVES
    {PAGE_ThroHoldInit, nullptr, nullptr},                 // PG_THROHOLD
    {PAGE_GyroSenseInit, nullptr, nullptr},                // PG_GYROSENSE
    {PAGE_SwashInit, nullptr, nullptr},                    // PG_SWASH
    {PAGE_FailSafeInit, nullptr, nullptr},                 // PG_FAILSAFE
    {PAGE_SwitchAssignInit, nullptr, nullptr},             // PG_SWITCHASSIGN
    {PAGE_MixerInit, PAGE_MixerEvent, PAGE_MixerExit},     // PG_MIXER
    {PAGE_ModelInit, PAGE_ModelEvent, PAGE_ModelExit},     // PG_MODEL
    {PAGE_TimerInit, nullptr, PAGE_TimerExit},             // PG_TIMER
    {PAGE_SetTimerInit, nullptr, nullptr},                 // PG_SETTIMER
    {PAGE_TelemconfigInit, nullptr, PAGE_TelemconfigExit}, // PG_TELEMCONFIG
    {PAGE_TrimInit, PAGE_TrimEvent, PAGE_TrimExit},        // PG_TRIM
    {PAGE_DatalogInit, PAGE_DatalogEvent, PAGE_DatalogExit},  // PG_DATALOG
    MAINLAYOUT_PAGE,                                       // PG_MAINLAYOUT
    {PAGE_TxConfigureInit, PAGE_TxConfigureEvent, PAGE_TxConfigureExit},  // PG_TXCONFIG
    {PAGE_TelemtestInit, PAGE_TelemtestEvent, nullptr},    // PG_TELEMMON
    {PAGE_ChantestInit, PAGE_ChantestEvent, PAGE_ChantestExit},  // PG_CHANMON
    {PAGE_RangeInit, nullptr, PAGE_RangeExit},             // PG_RANGE
    SCANNER_PAGE,                                          // PG_SCANNER
    {PAGE_AboutInit, nullptr, nullptr},                    // PG_ABOUT
    {PAGE_USBInit, PAGE_USBEvent, PAGE_USBExit},           // PG_USB
    {PAGE_SplashInit, PAGE_SplashEvent, PAGE_SplashExit},  // PG_SPLASH
};
// clang-format on

alignas(16) unsigned char page_objs[PAGE_OBJS_SIZE];
alignas(16) unsigned char pagemem[PAGE_MEM_SIZE];

namespace {
uint8_t cur_page;
// Page-change lock: while it is 1, PAGE_ChangeByID does nothing. It is separate from GUI_IsModal,
// and either one blocks a change.
uint8_t modal;
PageActionCB ActionCB;
// Set by opening the main page and cleared by opening the menu; other pages leave it alone. A page
// reached from the main page thus keeps the quick keys, while one opened from the menu has none.
uint8_t quick_page_enabled;
uint8_t quick_slot;  // the slot whose page the quick keys opened last, 0 for none
ButtonAction button_action;

GuiLabel headerLabel;

constexpr uint32_t NAV_BUTTONS = CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) |
                                 CHAN_ButtonMask(BUT_DOWN) | CHAN_ButtonMask(BUT_UP) |
                                 CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT);

// Returns 0 to leave an event to the GUI. That comes first for a modal object, so neither the
// quick keys nor the page's handler act behind a dialog.
unsigned action_cb(uint32_t buttons, unsigned flags, void *data) {
    if (GUI_IsModal()) return 0;
    if (quick_page_enabled && PAGE_QuickPage(buttons, flags, data)) return 1;
    return ActionCB ? ActionCB(buttons, flags, data) : 0;
}

// A quick-page slot counts when it names a page that exists in the model's mixer mode.
bool slot_filled(unsigned slot) {
    // Slots count from 1 because position 0 stands for the main page in PAGE_ChangeQuick. PG_MAIN
    // and PG_MENU in a slot mean it is empty.
    unsigned page = Model.quickpage[slot - 1];
    return page > PG_MENU && PAGE_IsValid(page);
}

const char *header_text_cb(GuiObject *, const void *data) {
    return static_cast<const char *>(data);
}
}  // namespace

void PAGE_Init() {
    cur_page = PG_MAIN;
    modal = 0;
    quick_slot = 0;
    ActionCB = nullptr;
    GUI_RemoveAllObjects();
    std::memset(page_objs, 0, sizeof page_objs);
    PAGE_RegisterDialogs();
    BUTTON_RegisterCallback(&button_action, NAV_BUTTONS,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            action_cb, nullptr);
    // cur_page is PG_MAIN here, so this change runs PAGE_MainExit before PAGE_MainInit has run.
    PAGE_ChangeByID(PG_SPLASH, 0);
    labelDesc.font = Display.label[LABEL_DEFAULT].font;
    labelDesc.style = STYLE_LEFT;
    labelDesc.font_color = 0xFFFF;
    labelDesc.fill_color = 0xFFFF;
    labelDesc.outline_color = 0xFFFF;
}

void PAGE_ChangeByID(unsigned id, int8_t argument) {
    if (id >= PG_LAST) return;
    if (modal || GUI_IsModal()) return;
    // The exit function must run while cur_page still names the old page: RANGE_test, for one,
    // checks PAGE_GetID and would leave the transmit power reduced if the id had already changed.
    PAGE_Exit();
    cur_page = static_cast<uint8_t>(id);
    // Needed besides the call in PAGE_RemoveAllObjects, which returns early when the GUI is
    // already empty.
    BUTTON_InterruptLongPress();
    if (pages[id].init == PAGE_MainInit) {
        quick_page_enabled = 1;
        quick_slot = 0;
    } else if (pages[id].init == PAGE_MenuInit) {
        quick_page_enabled = 0;
    }
    PAGE_RemoveAllObjects();
    pages[id].init(argument);
    // A page that remembers no row starts on its first selectable object. An init that moved
    // on to another page has selected there already.
    if (cur_page == id) PAGE_SelectFirstObject();
}

void PAGE_SelectFirstObject() {
    if (GUI_GetSelected() || GUI_IsModal()) return;
    if (GuiObject *first = GUI_GetNextSelectable(nullptr)) GUI_SetSelected(first);
}

void PAGE_Event() {
    if (pages[cur_page].event) pages[cur_page].event();
}

void PAGE_Exit() {
    if (pages[cur_page].exit) pages[cur_page].exit();
}

void PAGE_Test() {
    if (cur_page != PG_RANGE) return;
    // Leaving first restores the full power. PAGE_RangeInit saves Model.tx_power afresh, so
    // without the exit it would take the reduced power for the normal one.
    PAGE_Exit();
    pages[cur_page].init(0);
}

uint8_t PAGE_GetID() { return cur_page; }

int PAGE_SetModal(int on) {
    int old = modal;
    modal = on ? 1 : 0;
    return old;
}

int PAGE_GetModal() { return modal; }

void PAGE_SetActionCB(PageActionCB handler) { ActionCB = handler; }

void PAGE_RemoveAllObjects() {
    if (GUI_IsEmpty()) return;
    // Objects leave the GUI before their storage is cleared, so that it never holds objects whose
    // memory has been zeroed.
    GUI_RemoveAllObjects();
    std::memset(page_objs, 0, sizeof page_objs);
    BUTTON_InterruptLongPress();
}

void PAGE_ShowHeader(const char *title) {
    PAGE_ShowHeaderWithHeight(title, Display.label[LABEL_DEFAULT].font, LCD_WIDTH,
                              Display.metrics.header_height);
}

// The title pointer is handed on as callback data and header_text_cb returns it unchanged, so the
// string must stay valid as long as the header is shown. The label lives outside page_objs, and
// clearing that area does not touch it.
void PAGE_ShowHeaderWithHeight(const char *title, uint8_t font, uint16_t width, uint16_t height) {
    LabelDesc desc{};
    desc.font = font;
    desc.style = STYLE_UNDERLINE;
    desc.font_color = 0xFFFF;
    desc.fill_color = 0;
    desc.outline_color = 1;
    GUI_CreateLabelBox(&headerLabel, 0, 0, width, height, &desc, header_text_cb, nullptr, title);
}

void PAGE_ShowHeader_ExitOnly(const char *, void (*)(GuiObject *, const void *)) {}
void PAGE_ShowHeader_SetLabel(const char *(*)(GuiObject *, const void *), void *) {}
void PAGE_RemoveHeader() {}

// The block PG_REVERSE to PG_SWITCHASSIGN is tested as a range, so the order of PageId matters: an
// id inserted there becomes a page of the standard mixer only. The splash page is never valid.
int PAGE_IsValid(unsigned id) {
    if (id >= PG_SPLASH) return 0;
    bool standard = Model.mixer_mode != MIXER_ADVANCED;
    if (id >= PG_REVERSE && id <= PG_SWITCHASSIGN) return standard;
    // The trims page belongs to the free mixer, as the model menu shows it.
    if (id == PG_MIXER || id == PG_TRIM) return !standard;
    return 1;
}

// Reports a long Up or Down as handled even when the page change is refused, so the page's own
// handler does not see it.
unsigned PAGE_QuickPage(uint32_t buttons, unsigned flags, void *) {
    if (!(flags & BUTTON_LONGPRESS) || (flags & BUTTON_RELEASE)) return 0;
    if (buttons & CHAN_ButtonMask(BUT_UP)) {
        PAGE_ChangeQuick(1);
        return 1;
    }
    if (buttons & CHAN_ButtonMask(BUT_DOWN)) {
        PAGE_ChangeQuick(-1);
        return 1;
    }
    return 0;
}

// Walks a ring of NUM_QUICKPAGES + 1 positions, where 0 is the main page and the rest are slots. A
// current page that is in no slot counts as position 0. With only slots 1 and 3 filled, repeated
// steps up from the main page give 1, 3, 0.
void PAGE_ChangeQuick(int direction) {
    unsigned pos = 0;
    if (cur_page != PG_MAIN) {
        // The slot opened last wins, so that two slots with the same page still cycle on.
        if (quick_slot && slot_filled(quick_slot) && Model.quickpage[quick_slot - 1] == cur_page) {
            pos = quick_slot;
        } else {
            for (unsigned slot = 1; slot <= NUM_QUICKPAGES; slot++) {
                if (slot_filled(slot) && Model.quickpage[slot - 1] == cur_page) {
                    pos = slot;
                    break;
                }
            }
        }
    }
    do {
        // Adding NUM_QUICKPAGES steps back by one without going below zero in unsigned arithmetic:
        // with 4 slots, 0 becomes 4 % 5 = 4 and 3 becomes 7 % 5 = 2. The loop always ends, since
        // position 0 stops it even when no slot is filled.
        pos = direction > 0 ? (pos + 1) % (NUM_QUICKPAGES + 1)
                            : (pos + NUM_QUICKPAGES) % (NUM_QUICKPAGES + 1);
    } while (pos != 0 && !slot_filled(pos));
    if (pos == 0) {
        PAGE_ChangeByID(PG_MAIN, 0);
    } else {
        PAGE_ChangeByID(Model.quickpage[pos - 1], 0);
        // The change may have been refused, so the slot is remembered only if its page is now
        // current.
        if (cur_page == Model.quickpage[pos - 1]) quick_slot = static_cast<uint8_t>(pos);
    }
}

int PAGE_TelemStateCheck(char *buffer, int size) {
    int state = PROTOCOL_GetTelemetryState();
    if (state != 0 && state != -1) return 1;
    // The buffer is written only in this failing case; state -1 means the protocol has no
    // telemetry and 0 that it is off.
    tfp_snprintf(buffer, size, "%s%s%s", _tr("Telemetry"), "\n",
                 state == -1 ? _tr("is not supported") : _tr("is turned off"));
    return 0;
}

int PAGE_SaveMixerSetup(MixerSetup *setup) {
    if (setup->channel >= NUM_CHANNELS || setup->num_mixers > MAX_CHANNEL_MIXERS) return 0;
    // The lines take their destination from the setup's channel, whatever they held before. This
    // alters the caller's copy even if the save is then refused.
    for (int i = 0; i < setup->num_mixers; i++) setup->mixer[i].dest = setup->channel;
    // The template first: the list keeps a channel's lines only while its template has any.
    unsigned old_template = MIXER_GetTemplate(setup->channel);
    MIXER_SetTemplate(setup->channel, setup->tmpl);
    if (setup->num_mixers > 0 && !MIXER_SetMixers(setup->mixer, setup->num_mixers)) {
        // Puts the old template back, so that a refused save leaves the model's template as it
        // was.
        MIXER_SetTemplate(setup->channel, old_template);
        return 0;
    }
    if (setup->num_mixers == 0) {
        // With no lines left, the channel's old ones are marked unused by clearing their source,
        // and the call below passes an empty set.
        for (Mixer &m : Model.mixers) {
            if (m.src != SOURCE_NONE && m.dest == setup->channel) m.src = SOURCE_NONE;
        }
        MIXER_SetMixers(setup->mixer, 0);
    }
    if (setup->channel < NUM_OUT_CHANNELS) MIXER_SetLimit(setup->channel, &setup->limit);
    MUSIC_Play(MUSIC_SAVING);
    BUTTON_InterruptLongPress();
    return 1;
}

// Goes through PAGE_ChangeByID, so an alarm does not replace the screen while the lock is held or
// a dialog shows.
void PAGE_ShowTelemetryAlarm() {
    if (cur_page == PG_TELEMMON || cur_page == PG_TELEMCONFIG) return;
    PAGE_ChangeByID(PG_TELEMMON, -1);
}

unsigned PAGE_ExitToMenu_cb(uint32_t buttons, unsigned flags, void *) {
    // Releases are swallowed; only a press or long press of Exit changes the page.
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_ChangeByID(PG_MENU, -1);
        return 1;
    }
    return 0;
}

void PAGE_ResetState() {
    GUI_ResetState();
    BUTTON_UnregisterCallback(&button_action);
    std::memset(page_objs, 0, sizeof page_objs);
    std::memset(pagemem, 0, sizeof pagemem);
    cur_page = PG_MAIN;
    modal = 0;
    ActionCB = nullptr;
    quick_page_enabled = 0;
    quick_slot = 0;
    labelDesc = LabelDesc{};
    PAGE_ResetDialogs();
    PAGE_ResetMenus();
    MAINPAGE_ResetState();
    MODELPAGE_ResetState();
    MAINLAYOUT_ResetState();
    TGLICO_ResetState();
    SPLASHPAGE_ResetState();
    MIXPAGE_ResetState();
    TRIMPAGE_ResetState();
    TXCONFIG_ResetState();
    TIMERPAGE_ResetState();
    TELEMCONFIG_ResetState();
    TELEMTEST_ResetState();
    DATALOGPAGE_ResetState();
}
