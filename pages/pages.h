#pragma once
// The page framework: the page table, page changes and the page-change lock, the storage that
// the pages share, the order in which buttons reach a page, the header, and the quick pages.
#include <cstddef>
#include <cstdint>
#include <new>

#include "config/display.h"
#include "config/model.h"
#include "core/buttons.h"
#include "pages/page_ids.h"

struct GuiObject;

// A page's button handler: (buttons, event flags, data) -> whether it handled the event.
using PageActionCB = unsigned (*)(uint32_t buttons, unsigned flags, void *data);
using PageInitFn = void (*)(int8_t argument);

struct PageRow {
    PageInitFn init;
    void (*event)();  // once per user-interface tick, or none
    void (*exit)();   // when the page is left, or none
};
extern const PageRow pages[PG_LAST];

// Shared page storage. The objects area starts with the system dialogs' objects (dialogs.h);
// a page lays its own objects over the rest. Each page keeps one objects struct and one state
// struct of its own and opens them with PAGE_NewObjs / PAGE_NewState when it is built.
constexpr size_t PAGE_OBJS_SIZE = 12288;
constexpr size_t PAGE_MEM_SIZE = 4096;
extern unsigned char page_objs[PAGE_OBJS_SIZE];
extern unsigned char pagemem[PAGE_MEM_SIZE];

template <typename T>
T *PAGE_Objs() {
    static_assert(sizeof(T) <= PAGE_OBJS_SIZE, "page objects do not fit the shared area");
    return std::launder(reinterpret_cast<T *>(page_objs));
}
template <typename T>
T *PAGE_NewObjs() {
    static_assert(sizeof(T) <= PAGE_OBJS_SIZE, "page objects do not fit the shared area");
    return new (page_objs) T{};
}
template <typename T>
T *PAGE_State() {
    static_assert(sizeof(T) <= PAGE_MEM_SIZE, "page state does not fit the shared area");
    return std::launder(reinterpret_cast<T *>(pagemem));
}
template <typename T>
T *PAGE_NewState() {
    static_assert(sizeof(T) <= PAGE_MEM_SIZE, "page state does not fit the shared area");
    return new (pagemem) T{};
}

// Scratch look for labels built on the fly; the default class's font, STYLE_LEFT, all 0xFFFF.
extern LabelDesc labelDesc;

// Start-up: no page, no objects, the framework's buttons registered, the dialogs handed to the
// protocol layer, then the splash page.
void PAGE_Init();
// Leaves the current page and builds page `id` with `argument`; refused while the page-change
// lock is held or a modal object shows, and ignored for ids past the table.
void PAGE_ChangeByID(unsigned id, int8_t argument);
void PAGE_Event();  // the current page's event function, once per user-interface tick
void PAGE_Exit();   // the current page's exit function
// Before the settings are saved at power-off: a running range test is left and redrawn.
void PAGE_Test();
uint8_t PAGE_GetID();
int PAGE_SetModal(int on);  // returns the old value
int PAGE_GetModal();
void PAGE_SetActionCB(PageActionCB handler);
// Removes every object, clears the objects area and cancels a long press in progress.
void PAGE_RemoveAllObjects();

void PAGE_ShowHeader(const char *title);
void PAGE_ShowHeaderWithHeight(const char *title, uint8_t font, uint16_t width, uint16_t height);
// These have nothing to do on this display.
void PAGE_ShowHeader_ExitOnly(const char *title, void (*exit_cb)(GuiObject *, const void *));
void PAGE_ShowHeader_SetLabel(const char *(*label_cb)(GuiObject *, const void *), void *data);
void PAGE_RemoveHeader();

int PAGE_IsValid(unsigned id);  // whether the page exists in the model's mixer mode
// Long Up / long Down cycle the model's quick pages; returns whether the event was handled.
unsigned PAGE_QuickPage(uint32_t buttons, unsigned flags, void *data);
void PAGE_ChangeQuick(int direction);
// True when the protocol's telemetry is on; otherwise the reason goes into `buffer`.
int PAGE_TelemStateCheck(char *buffer, int size);
// A channel as the mixer pages edit it: its limit, its template and its lines.
constexpr int MAX_CHANNEL_MIXERS = 10;
struct MixerSetup {
    uint8_t channel;  // channel index
    uint8_t tmpl;     // ChanTemplate
    uint8_t num_mixers;
    Mixer mixer[MAX_CHANNEL_MIXERS];
    Limit limit;  // output channels only
};
// Stores the edited channel into the model, plays the "saving" sound and ends a long press.
// 0 (and nothing stored) when the lines do not fit the model's mixer list.
int PAGE_SaveMixerSetup(MixerSetup *setup);
// Selects the first selectable object in creation order when nothing is selected; page changes
// do this after the page's init, screens rebuilt within a page call it themselves.
void PAGE_SelectFirstObject();
// Alarms 4..6 bring up the telemetry monitor unless it or its configuration page is current.
void PAGE_ShowTelemetryAlarm();

// Handler of Exit for the simple pages: a press or long press of Exit goes back to the menu the
// page was opened from; everything else is left to the GUI.
unsigned PAGE_ExitToMenu_cb(uint32_t buttons, unsigned flags, void *data);

// The pages' entry functions (the rows of `pages`).
void PAGE_MenuInit(int8_t argument);  // menus.cc; -1 reopens the menu that was open last
void PAGE_MenuExit();
void PAGE_MainInit(int8_t argument);  // main_page.cc
void PAGE_MainEvent();
void PAGE_MainExit();
void PAGE_AboutInit(int8_t argument);   // about_page.cc
void PAGE_SplashInit(int8_t argument);  // splash_page.cc
void PAGE_SplashEvent();
void PAGE_SplashExit();
void PAGE_USBInit(int8_t argument);  // usb_page.cc
void PAGE_USBEvent();
void PAGE_USBExit();
void PAGE_TimerInit(int8_t argument);  // timer_page.cc
void PAGE_TimerExit();
void PAGE_SetTimerInit(int8_t timer);
void PAGE_DatalogInit(int8_t argument);  // datalog_page.cc
void PAGE_DatalogEvent();
void PAGE_DatalogExit();
void PAGE_TelemconfigInit(int8_t argument);  // telemconfig_page.cc
void PAGE_TelemconfigExit();
void PAGE_TelemtestInit(int8_t argument);  // telemtest_page.cc
void PAGE_TelemtestEvent();
void PAGE_TelemtestModal(void (*return_page)(int), int argument);  // nothing on this display
void PAGE_ChantestInit(int8_t argument);                           // chantest_page.cc
void PAGE_ChantestEvent();
void PAGE_ChantestExit();
// The channel monitor on the mixer outputs as a sub-screen; Exit returns to the transmitter
// configuration when `argument` is 2, else to the menu.
void PAGE_ChantestModal(void (*return_page)(int), int argument);
void PAGE_TxConfigureInit(int8_t argument);  // tx_configure.cc
void PAGE_TxConfigureEvent();
void PAGE_TxConfigureExit();
// The language chooser (lang_page.cc), a sub-screen of the transmitter configuration; `done`
// rebuilds the caller's screen, after a choice or on Exit.
void LANGPage_Select(void (*done)(int8_t argument));

// Tests: forget every page, object and registration.
void PAGE_ResetState();
void PAGE_ResetMenus();
void SPLASHPAGE_ResetState();
void TXCONFIG_ResetState();
void TIMERPAGE_ResetState();
void TELEMCONFIG_ResetState();
void TELEMTEST_ResetState();
void DATALOGPAGE_ResetState();
