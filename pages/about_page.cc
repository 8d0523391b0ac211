// The about page: where the firmware comes from and which build this is.
#include "config/language.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "pages/system_text.h"

namespace {
struct AboutObjs {
    GuiLabel line[3];
};

// Row of the table that PAGE_AboutInit walks: y is the label's top edge and look indexes
// Display.label. The table is constexpr, so _tr cannot run in it; translated marks the text to be
// looked up when the label is created.
struct AboutLine {
    uint8_t y;
    LabelClass look;
    const char *text;
    bool translated;
};
constexpr AboutLine lines[3] = {
    {15, LABEL_DEFAULT, PROJECT_ADDRESS, false},
    {30, LABEL_DEFAULT, "Norvatex FW version:", true},
    {45, LABEL_MICRO, FIRMWARE_VERSION, false},
};

// Acts on the press of Exit, not its release, and returns 1 for other buttons and for releases
// too.
unsigned about_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (!(flags & BUTTON_RELEASE) && (buttons & CHAN_ButtonMask(BUT_EXIT))) {
        PAGE_ChangeByID(PG_MENU, -1);
    }
    return 1;
}
}  // namespace

void PAGE_AboutInit(int8_t) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(about_action_cb);
    AboutObjs *obj = PAGE_NewObjs<AboutObjs>();
    PAGE_ShowHeader(PAGE_GetName(PG_ABOUT));
    for (int i = 0; i < 3; i++) {
        const AboutLine &line = lines[i];
        GUI_CreateLabelBox(&obj->line[i], 0, line.y, LCD_WIDTH, Display.metrics.line_height,
                           &Display.label[line.look], nullptr, nullptr,
                           line.translated ? _tr(line.text) : line.text);
    }
}
