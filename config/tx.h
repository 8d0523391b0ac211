#pragma once
// The transmitter's own settings: "hardware.ini" (fitted radio modules, identity; read only)
// and "tx.ini" (the user's settings, written back when they change).
#include <cstdint>

// A pin of the radio modules' wiring; see MCU_SetPin for the text form.
struct mcu_pin {
    uint32_t port;
    uint32_t pin;
};

enum {
    CYRF6936 = 0,
    A7105,
    CC2500,
    NRF24L01,
    MULTIMOD,
    TX_MODULE_LAST,
};

constexpr int NUM_TX_INPUTS = 6;  // sticks and knobs that carry a calibration

// Raw readings of an input, which are signed: a throttle at rest reads below zero.
struct StickCalibration {
    int16_t max;
    int16_t min;
    int16_t zero;
};

struct TxSettings {
    uint8_t current_model;
    uint8_t language;
    uint8_t brightness;
    uint8_t contrast;
    uint8_t telem_units;  // bit 7: Fahrenheit, bit 6: feet
    uint8_t music_shutdown;
    uint8_t extra_hardware;  // bit 1: keep modules that were not detected
    uint32_t stick_mode;
    uint16_t batt_alarm;
    uint16_t batt_critical;
    uint16_t batt_warning_interval;
    uint8_t power_alarm;
    uint8_t splash_delay;
    uint8_t volume;
    uint8_t module_poweramp;
    uint8_t vibration;
    uint32_t ignored_inputs;
    uint32_t ignored_buttons;
    mcu_pin module_enable[TX_MODULE_LAST];
    uint8_t module_config[TX_MODULE_LAST];
    uint32_t txid;
    StickCalibration calibration[NUM_TX_INPUTS];
    uint32_t autodimmer_timer;
    uint8_t dimvalue;
    uint32_t prealerttime;
    uint16_t prealertinterval;
    uint16_t timeupinterval;
};

constexpr uint8_t TELEM_UNIT_FAHRENHEIT = 0x80;
constexpr uint8_t TELEM_UNIT_FEET = 0x40;
constexpr uint8_t EXTRA_HARDWARE_FORCE = 0x02;

extern TxSettings Transmitter;

void CONFIG_ResetTx();       // defaults and default wiring, no files; keeps the checksum; no saving
void CONFIG_LoadTx();        // defaults, hardware.ini, tx.ini; keeps the checksum; saving allowed
void CONFIG_LoadHardware();  // hardware.ini into the record
int CONFIG_WriteTx();        // 0 if tx.ini could not be written
// Writes tx.ini when the record changed since it was loaded or last written; nothing before
// CONFIG_LoadTx.
void CONFIG_SaveTxIfNeeded();
int get_module_index(const char *name);  // 0..4, -1 if unknown
// For the file checker: read a tx.ini or hardware.ini at any path into the record as it stands
// (ini_parse's result), and write the record as tx.ini to `path` through `temp` beside it.
int CONFIG_ReadTxFile(const char *path);
int CONFIG_ReadHardwareFile(const char *path);
int CONFIG_WriteTxFile(const char *path, const char *temp);
