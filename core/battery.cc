/*
 * Compares the supply voltage with two levels on each check and keeps one latched bit per level in
 * warned, so that crossing a level acts once and a voltage hovering around it does not retrigger.
 */
#include "core/battery.h"

#include "config/model_file.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/music.h"
#include "core/target.h"
#include "pages/dialogs.h"
#include "pages/pages.h"

namespace {
constexpr uint32_t HYSTERESIS_MV = 200;

uint8_t warned;
uint32_t next_battery_warning;
}  // namespace

uint8_t BATTERY_Check() {
    uint32_t voltage = PWR_ReadVoltage();
    uint32_t now = CLOCK_getms();

    if (voltage < Transmitter.batt_alarm && !(warned & BATTERY_LOW)) {
        warned |= BATTERY_LOW;
        // Makes the first alarm due in this same check; later ones follow at the interval, given
        // in seconds.
        next_battery_warning = now;
    } else if (voltage > Transmitter.batt_alarm + HYSTERESIS_MV) {
        warned &= ~BATTERY_LOW;
    }
    if ((warned & BATTERY_LOW) && CLOCK_Reached(now, next_battery_warning)) {
        MUSIC_Play(MUSIC_BATT_ALARM);
        next_battery_warning = now + Transmitter.batt_warning_interval * 1000u;
    }

    if (voltage < Transmitter.batt_critical && !(warned & BATTERY_CRITICAL)) {
        PAGE_Test();  // a running range test must not be saved at its reduced power
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
        // Must come after both saves, which need the flash writable.
        SPI_FlashBlockWriteEnable(0);
        warned |= BATTERY_CRITICAL;
        PAGE_ShowLowBattDialog();
    } else if (voltage > Transmitter.batt_critical + HYSTERESIS_MV) {
        // With a level of 7500 the bit clears only above 7700; between the two the state holds.
        warned &= ~BATTERY_CRITICAL;
        SPI_FlashBlockWriteEnable(1);
    }
    return warned;
}

void BATTERY_ResetState() {
    warned = 0;
    next_battery_warning = 0;
}
