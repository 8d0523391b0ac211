#pragma once
// The main page's layout editor and its toggle icon chooser.
#include <cstdint>

#include "pages/pages.h"

struct GuiObject;

void PAGE_MainLayoutInit(int8_t argument);
void PAGE_MainLayoutEvent();
void PAGE_MainLayoutExit();
// Adds an element of the kind chosen on the list; its index, or -1 when all are in use.
int create_element();

// Toggle icons over the four icon files (the image window of an icon: TGLICO_GetImage).
int get_toggle_icon_count();
int get_next_icon(int icon);  // the next icon in enumeration order, -1 after the last
// Opens the chooser for the toggle element whose index is `data`; nothing for one without a
// source. The press function of a toggle row's caption on the layout list.
void TGLICO_Select(GuiObject *obj, const void *data);

void MAINLAYOUT_ResetState();
void TGLICO_ResetState();

constexpr PageRow MAINLAYOUT_PAGE = {PAGE_MainLayoutInit, PAGE_MainLayoutEvent,
                                     PAGE_MainLayoutExit};
