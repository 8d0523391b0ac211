// Start-up in its fixed order, then the cooperative main loop. The loop does no timing of its
// own: the tick runs the mixer every 5 ms and flags the user-interface work every 100 ms in
// `priority_ready`; the main thread sleeps in the window system's wait in between.
#include "config/display.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/autodimmer.h"
#include "core/battery.h"
#include "core/buttons.h"
#include "core/clock.h"
#include "core/datalog.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "core/timer.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "main/frontend.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
constexpr uint8_t MIXER_RAN = 0x01;
constexpr uint8_t UI_TICK = 0x02;
}  // namespace

void medium_priority_cb() { MIXER_CalcChannels(); }

void Init() {
    PWR_Init();
    CLOCK_Init();
    UART_Initialize();
    Initialize_ButtonMatrix();
    SPIFlash_Init();
    LCD_Init();
    CHAN_Init();
    SPITouch_Init();
    SOUND_Init();
    BACKLIGHT_Init();
    BACKLIGHT_Brightness(1);
    AUTODIMMER_Init();
    SPI_FlashBlockWriteEnable(1);
    PPMin_TIM_Init();
}

void EventLoop() {
    CLOCK_ResetWatchdog();
    priority_ready = priority_ready & static_cast<uint8_t>(~MIXER_RAN);

    if (PWR_CheckPowerSwitch()) {
        // At the critical level the data was saved already and writing has stopped.
        if (!(BATTERY_Check() & BATTERY_CRITICAL)) {
            PAGE_Test();
            FRONTEND_SaveIfNeeded();
        }
        if (Transmitter.music_shutdown) {
            MUSIC_Play(MUSIC_SHUTDOWN);
            uint32_t start = CLOCK_getms();
            while (!CLOCK_Reached(CLOCK_getms(), start + 700)) {
            }
        }
        PWR_Shutdown();
    }

    BUTTON_Handler();
    TOUCH_Handler();
    INPUT_CheckChanges();

    if (priority_ready & UI_TICK) {
        priority_ready = priority_ready & static_cast<uint8_t>(~UI_TICK);
        PAGE_Event();
        PROTOCOL_CheckDialogs();
        TIMER_Update();
        TELEMETRY_Alarm();
        BATTERY_Check();
        AUTODIMMER_Update();
        DATALOG_Update();
        GUI_RefreshScreen();
    }
}

int main() {
    Init();
    if (PWR_CheckPowerSwitch()) PWR_Shutdown();
    LCD_Clear(0);

    if ((ScanButtons() & CHAN_ButtonMask(BUT_ENTER)) || !FS_Mount()) {
        LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
        // Nothing else presents the picture while USB mode waits for power-off.
        LCD_ForceUpdate();
        USB_Connect();
        // The computer may have replaced pictures while it had the data folder.
        LCD_ResetImageCache();
        LCD_Clear(0);
        FS_Mount();
    }

    // The transmitter settings come first: the model number, language, brightness and contrast
    // below are theirs.
    CONFIG_LoadTx();
    SPI_ProtoInit();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(CONFIG_GetCurrentModel());
    CONFIG_ReadLang(Transmitter.language);
    BACKLIGHT_Brightness(Transmitter.brightness);
    LCD_Contrast(Transmitter.contrast);
    LCD_SetFont(Display.label[LABEL_DEFAULT].font);
    LCD_SetFontColor(Display.label[LABEL_DEFAULT].font_color);

    MUSIC_Play(MUSIC_STARTUP);

    GUI_HandleButtons(1);
    MIXER_Init();
    PAGE_Init();
    CLOCK_StartWatchdog();
    DATALOG_Init();

    priority_ready = 0;
    CLOCK_SetMsecCallback(1, 100);
    CLOCK_SetMsecCallback(0, 5);
    while (!(priority_ready & UI_TICK)) {
    }
    PROTOCOL_InitModules();
    GUI_DrawScreen();

    for (;;) {
        if (priority_ready) EventLoop();
        PWR_Sleep();
    }
}
