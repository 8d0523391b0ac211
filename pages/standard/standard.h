#pragma once
// The standard-mode pages: fixed pages per function of a conventional helicopter transmitter,
// editing the lines, limits and swash fields of the standard layout directly in the model.
#include <cstdint>

#include "config/model.h"
#include "gui/gui.h"

constexpr int STD_MAX_LINES = 4;

// Pointers to the first `max` lines of `channel` in list order; the rest cleared. Returns how
// many there are.
int STDMIX_GetMixers(Mixer **out, unsigned channel, int max);
// "%d-%s": the channel and its function name (data: the channel index as uint8_t).
const char *STDMIX_channelname_cb(GuiObject *obj, const void *data);
const char *STDMIX_ModeName(int position);
// "%s - " with the page name and then the abbreviated name of `sw`.
const char *STDMIX_TitleString(char *buffer, const char *page, unsigned sw);
int32_t STDMIX_EvalMixerCb(int32_t x, const Mixer *line, int32_t max, int32_t min);

// The per-channel list of the reverse, subtrim and fail-safe pages: one selector per channel
// of the model with `value_cb` (data: the channel index) and `press_cb`, or none.
void STANDARD_Init(const char *title, GuiValueCallback value_cb, GuiSelectCallback press_cb);
// The start of every standard page: lock off, Exit to the menu, a clean page.
void STANDARD_Begin();
// Shows only "Invalid model ini!".
void STANDARD_ShowInvalid();

void PAGE_ReverseInit(int8_t argument);
void PAGE_SubtrimInit(int8_t argument);
void PAGE_FailSafeInit(int8_t argument);
void PAGE_TravelAdjInit(int8_t argument);
void PAGE_DrExpInit(int8_t argument);
void PAGE_DrExpEvent();
void PAGE_ThroCurvesInit(int8_t argument);
void PAGE_PitCurvesInit(int8_t argument);
void PAGE_CurvesEvent();
uint16_t STDCURVES_HandMask();  // tests: points of the shown mode set by hand
void PAGE_ThroHoldInit(int8_t argument);
void PAGE_GyroSenseInit(int8_t argument);
void PAGE_SwashInit(int8_t argument);
void PAGE_SwitchAssignInit(int8_t argument);
