// The USB page: Enter hands the data folder to a computer as a USB drive until Enter is pressed
// again, then the model is read back, since the computer may have changed it.
#include "config/language.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
struct UsbObjs {
    GuiLabel message;
};

struct UsbState {
    ButtonAction action;
    char text[80];
};

UsbState *state() { return PAGE_State<UsbState>(); }

unsigned usb_page_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_ChangeByID(PG_MENU, 0);
        return 1;
    }
    return 0;
}

void draw(bool drive_on) {
    PAGE_RemoveAllObjects();
    UsbObjs *obj = PAGE_NewObjs<UsbObjs>();
    PAGE_ShowHeader(_tr("USB"));
    PAGE_SetActionCB(usb_page_cb);
    UsbState *st = state();
    tfp_snprintf(st->text, sizeof st->text, "%s %s", _tr("Press ENT to turn \nUSB drive"),
                 drive_on ? _tr("Off") : _tr("On"));
    GUI_CreateLabelBox(&obj->message, 0, 15, LCD_WIDTH, 40, &Display.label[LABEL_DEFAULT], nullptr,
                       nullptr, st->text);
}

// The model as a model load reads it: radio stopped, file read, mixer restarted, radio started.
void reload_model() {
    PROTOCOL_DeInit();
    CONFIG_ReadModel(Transmitter.current_model);
    MIXER_Init();
    MIXER_CalcChannels();
    PROTOCOL_Init(0);
}

unsigned enter_cb(uint32_t, unsigned flags, void *) {
    if (!(flags & BUTTON_RELEASE) || (flags & BUTTON_HAD_LONGPRESS)) return 1;
    draw(true);
    GUI_RefreshScreen();
    // Both are saved before the drive goes on: a power-off while it is on ends the program
    // from inside the wait.
    CONFIG_SaveModelIfNeeded();
    CONFIG_SaveTxIfNeeded();
    USB_Enable(1, 1);
    wait_release();
    wait_press();
    wait_release();
    USB_Disable();
    LCD_ResetImageCache();  // the computer may have replaced pictures
    reload_model();
    draw(false);
    return 1;
}
}  // namespace

void PAGE_USBInit(int8_t) {
    PAGE_NewState<UsbState>();
    PAGE_SetModal(0);
    draw(false);
    BUTTON_RegisterCallback(&state()->action, CHAN_ButtonMask(BUT_ENTER),
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_PRIORITY, enter_cb, nullptr);
}

void PAGE_USBEvent() {}

void PAGE_USBExit() { BUTTON_UnregisterCallback(&state()->action); }
