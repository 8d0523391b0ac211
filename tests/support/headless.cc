/*
 * Implements the firmware's clock, power, input, backlight and flash functions on plain variables
 * that a test sets and reads. Time is virtual: it stands still until advance_ms steps it or a test
 * sets it. PWR_Sleep takes one such step, so a firmware loop that sleeps also brings scheduled
 * input changes into effect. These wait in button_script with absolute due times, which lets a
 * test plan key presses before entering a blocking loop.
 */
#include "tests/support/target.h"

#include "config/display.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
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
#include "core/mixer_standard.h"
#include "core/music.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "core/timer.h"
#include "core/trims.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "protocol/protocol.h"
#include "protocol/spi/nrf24l01.h"
#include "tests/support/frames.h"
#include "tests/support/outputs.h"
#include "tests/support/radio_bus.h"

namespace headless {
namespace {
uint32_t now_ms;
// Waits are summed here without moving now_ms; usleep_total returns the low 32 bits.
uint64_t usleep_us;
uint32_t mixer_count;
// Indexed by input number, which starts at 1; element 0 stays unused.
int32_t inputs[21];
uint32_t buttons;
bool power_off;
uint32_t voltage;
std::vector<unsigned> backlight_log;
bool flash_enabled;
uint32_t flash_disables;
// A change of the held buttons (input 0), of input 1..20 or of the power switch (input -1).
struct ButtonChange {
    uint32_t at;
    // Also carries an input's value or the power switch state; a negative value survives the cast
    // to unsigned and back.
    uint32_t mask;
    int input = 0;
};
std::vector<ButtonChange> button_script;
}  // namespace

void reset(uint32_t start_ms) {
    // The target's own variables come before the module resets, so a reset that asks for the time
    // or an input gets the fresh value.
    now_ms = start_ms;
    usleep_us = 0;
    mixer_count = 0;
    for (auto &v : inputs) v = 0;
    buttons = 0;
    button_script.clear();
    power_off = false;
    voltage = 9000;
    backlight_log.clear();
    sound_reset();
    flash_enabled = true;
    flash_disables = 0;

    CLOCK_ResetState();
    MISC_ResetState();
    CONFIG_ResetTx();
    FS_CloseDir();
    BUTTON_ResetState();
    AUTODIMMER_Init();
    LCD_ResetState();
    reset_display();
    MUSIC_ResetState();
    BATTERY_ResetState();
    LCD_ResetText();
    LCD_ResetImageCache();
    CONFIG_ResetDisplay();
    CONFIG_ResetLanguage();
    radio_bus::reset();
    outputs::reset();
    PROTOCOL_ResetState();
    NRF24L01_ResetState();
    clear_model(1);
    MIXER_ResetState();
    INPUT_ResetState();
    TRIMS_ResetState();
    STDMIXER_ResetState();
    CONFIG_ResetModelFile();
    TIMER_ResetState();
    TELEMETRY_ResetState();
    DATALOG_ResetState();
    GUI_ResetState();
    PAGE_ResetState();
}

void advance_ms(uint32_t ms) {
    for (uint32_t i = 0; i < ms; i++) {
        now_ms++;
        // Due entries run in the order they were scheduled, so of two changes to the same input in
        // one step the later entry wins. erase returns the next element, hence no increment in
        // that branch.
        for (auto it = button_script.begin(); it != button_script.end();) {
            // The signed difference keeps working when the counter wraps: at = 0xFFFFFFFE and
            // now_ms = 5 differ by 7, so the entry is due. Delays must stay below 2^31 ms.
            if (static_cast<int32_t>(now_ms - it->at) >= 0) {
                if (it->input == 0) {
                    buttons = it->mask;
                } else if (it->input < 0) {
                    power_off = it->mask != 0;
                } else {
                    inputs[it->input] = static_cast<int32_t>(it->mask);
                }
                it = button_script.erase(it);
            } else {
                ++it;
            }
        }
        // Comes after the script, so code run by the tick sees this millisecond's inputs.
        CLOCK_Tick();
        sound_tick(now_ms);
    }
}

// Jumps without ticks or script entries; those passed over run in the next advance_ms step.
void set_time(uint32_t ms) { now_ms = ms; }
uint32_t usleep_total() { return static_cast<uint32_t>(usleep_us); }
uint32_t mixer_runs() { return mixer_count; }

void set_input(int input, int32_t value) {
    if (input >= 1 && input <= 20) inputs[input] = value;
}
void set_buttons(uint32_t mask) { buttons = mask; }
// Nothing changes at once: delays of 0 and 1 both take effect in the next millisecond step.
void schedule_buttons(uint32_t delay_ms, uint32_t mask) {
    button_script.push_back({now_ms + delay_ms, mask});
}
void schedule_input(uint32_t delay_ms, int input, int32_t value) {
    if (input >= 1 && input <= 20)
        button_script.push_back({now_ms + delay_ms, static_cast<uint32_t>(value), input});
}
void schedule_power_off(uint32_t delay_ms) { button_script.push_back({now_ms + delay_ms, 1, -1}); }
void set_power_off(bool requested) { power_off = requested; }
void set_voltage(uint32_t millivolts) { voltage = millivolts; }
const std::vector<unsigned> &backlight_levels() { return backlight_log; }
bool flash_writes_enabled() { return flash_enabled; }
uint32_t flash_write_disables() { return flash_disables; }

}  // namespace headless

using namespace headless;

// Clock
void CLOCK_Init() { CLOCK_ResetState(); }
uint32_t CLOCK_getms() { return now_ms; }
void PWR_Sleep() { advance_ms(1); }
void CLOCK_ResetWatchdog() {}
void _usleep(uint32_t usec) {
    usleep_us += usec;
    radio_bus::note_wait(usec);
}
void medium_priority_cb() {
    mixer_count++;
    MIXER_CalcChannels();
}

// Power and inputs
int PWR_CheckPowerSwitch() { return power_off; }
// Leaves by exception, so firmware code after the call does not run and the stack unwinds to
// whoever catches Shutdown.
void PWR_Shutdown() { throw Shutdown{}; }
uint32_t PWR_ReadVoltage() { return voltage; }
int32_t CHAN_ReadInput(int channel) { return channel >= 1 && channel <= 20 ? inputs[channel] : 0; }
int32_t CHAN_ReadRawInput(int channel) { return CHAN_ReadInput(channel); }
uint32_t ScanButtons() { return buttons; }

void LCD_Init() {}
void BACKLIGHT_Brightness(unsigned level) { backlight_log.push_back(level); }
void SPI_FlashBlockWriteEnable(unsigned enable) {
    flash_enabled = enable != 0;
    // Counts each disabling call, even if writes were already off.
    if (!enable) flash_disables++;
}
