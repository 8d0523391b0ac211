// The splash page, shown first at every start until the delay has passed or a button is
// pressed. The countdown starts over while a start-up dialog shows, so the picture is seen.
#include "config/tx.h"
#include "core/clock.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "pages/system_text.h"

namespace {
constexpr const char *SPLASH_IMAGE = "media/splash.bmp";

struct SplashObjs {
    GuiImage image;
    GuiLabel version;
};

// Set once per run; `started` tells whether `time` holds a deadline.
bool started;
uint32_t time;

unsigned splash_action_cb(uint32_t, unsigned, void *) {
    PAGE_ChangeByID(PG_MAIN, 0);
    return 1;
}
}  // namespace

void PAGE_SplashInit(int8_t) {
    if (Transmitter.splash_delay == 0) {
        PAGE_ChangeByID(PG_MAIN, 0);
        return;
    }
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(splash_action_cb);
    SplashObjs *obj = PAGE_NewObjs<SplashObjs>();
    int line_height = Display.metrics.line_height;
    uint16_t w = 0, h = 0;
    if (LCD_ImageDimensions(SPLASH_IMAGE, &w, &h) && w <= 126 && h < 61 - line_height) {
        GUI_CreateImageOffset(&obj->image, (LCD_WIDTH - w) / 2, (LCD_HEIGHT - h - line_height) / 2,
                              w, h, 0, 0, SPLASH_IMAGE, nullptr, nullptr);
    }
    GUI_CreateLabelBox(&obj->version, 0, LCD_HEIGHT - 1 - line_height, LCD_WIDTH, line_height,
                       &Display.label[LABEL_MICRO], nullptr, nullptr, FIRMWARE_VERSION);
}

void PAGE_SplashEvent() {
    uint32_t now = CLOCK_getms();
    if (GUI_IsModal()) {
        started = false;
        return;
    }
    if (!started) {
        started = true;
        time = now + Transmitter.splash_delay * 100u;
        return;
    }
    if (CLOCK_Reached(now, time + 1)) PAGE_ChangeByID(PG_MAIN, 0);
}

void PAGE_SplashExit() {}

void SPLASHPAGE_ResetState() {
    started = false;
    time = 0;
}
