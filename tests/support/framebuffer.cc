// The headless display: the frame buffer is handed over to nobody; tests read it directly.
#include "core/target.h"

void LCD_PresentFrame() {}
void LCD_PumpEvents() {}
