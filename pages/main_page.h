#pragma once
// The main page: the model's name and the layout elements of the model (value boxes, toggle
// icons, bars, trims, the model icon, battery and transmit power), refreshed only where a
// value changed. Also the element geometry that the layout page shares.
#include <cstdint>

#include "config/model.h"
#include "pages/main_boxes.h"

constexpr uint32_t BATTERY_SCAN_MSEC = 2000;

// Width and height the page gives an element of kind `type` (0 x 0 past the last kind).
void GetElementSize(unsigned type, uint16_t *w, uint16_t *h);
// Position and size of element `idx`; false at the end of the list (an element at (0, 0) or of
// an unknown kind ends it).
bool GetWidgetLoc(const LayoutElem *elem, uint16_t *x, uint16_t *y, uint16_t *w, uint16_t *h);
// Cuts a size so that the box ends at the screen's edge.
void AdjustIconSize(uint16_t x, uint16_t y, uint16_t *w, uint16_t *h);
// Index of the next element from `start` on of the same kind (the two box kinds count as one,
// as do the two trim kinds), or -1.
int MAINPAGE_FindNextElem(unsigned type, int start);

// Toggle icons: bits 6..7 the file "media/toggle0.bmp" .. "media/toggle3.bmp", bits 0..5 the
// 8-pixel-wide icon in it; an icon past the end of its file is icon 0 of the first file.
// Returns the file and sets the x offset of the icon.
const char *TGLICO_GetImage(unsigned icon, uint16_t *x_off);
constexpr int TOGGLE_ICON_WIDTH = 8;

// The battery text of a voltage ("-.--V" up to 1000 mV). `buffer` holds at least 8 bytes.
const char *MAINPAGE_VoltageText(char *buffer, int32_t millivolts);
// The transmit power name of a power setting ("" past the last one).
const char *MAINPAGE_PowerText(unsigned power);

void MAINPAGE_ResetState();
