/*
 * Converts the Transmitter record to and from the text of tx.ini. Tables tie the numeric keys to
 * their fields, and both directions use the same tables: tx_ini_handler looks up and stores each
 * parsed line, write_settings prints the fields back. A checksum of the whole record, renewed by a
 * reset, a load and a successful save, decides whether CONFIG_SaveTxIfNeeded writes. CONFIG_LoadTx
 * has to run first, since a reset alone leaves saving switched off.
 */
#include "config/tx.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "config/ini.h"
#include "config/language.h"
#include "core/misc.h"
#include "core/target.h"
#include "main/printf.h"

TxSettings Transmitter;

namespace {
constexpr const char *TX_FILE = "tx.ini";
// Written first and renamed over tx.ini, so that a crash while writing never leaves a cut file.
constexpr const char *TX_FILE_NEW = "tx.ini.new";
constexpr const char *CALIBRATE = "calibrate";
// Must equal the length of CALIBRATE: it is both the prefix length compared and the offset of the
// input number, so "calibrate3" leaves "3".
constexpr size_t CALIBRATE_LEN = 9;

uint32_t saved_crc;
bool settings_read;  // CONFIG_LoadTx ran: before it there is nothing of the user's to save

// A numeric setting of the record: where it lives, how wide it is, what it may hold.
struct Setting {
    const char *key;
    void *field;
    uint8_t size;
    uint32_t min;
    uint32_t max;
};

// Width and default upper limit come from the field's type: a uint8_t field gets size 1 and
// 0..255, so a clamped value survives the narrowing in set_value. Fields must be unsigned and 1, 2
// or 4 bytes wide, because get_value and set_value access them that way.
template <typename T>
constexpr Setting setting(const char *key, T &field, uint32_t min = 0,
                          uint32_t max = std::numeric_limits<T>::max()) {
    return {key, &field, sizeof(T), min, max};
}

// A constant reference to a static object keeps the field addresses constant expressions, which
// the constexpr tables need.
constexpr TxSettings &tx = Transmitter;

// Top level, in the order of the file.
constexpr Setting TOP_LEVEL[] = {
    // Model 0 is the default model that a reset loads, never the one in use.
    setting("current_model", tx.current_model, 1),
    setting("language", tx.language),
    setting("music_shutdown", tx.music_shutdown),
    setting("mode", tx.stick_mode, 1, 4),
    setting("brightness", tx.brightness, 0, 10),
    setting("contrast", tx.contrast, 0, 10),
    setting("volume", tx.volume, 0, 10),
    setting("vibration", tx.vibration),
    setting("power_alarm", tx.power_alarm),
    setting("batt_alarm", tx.batt_alarm),
    setting("batt_critical", tx.batt_critical),
    setting("batt_warning_interval", tx.batt_warning_interval),
    setting("splash_delay", tx.splash_delay),
};

constexpr Setting AUTODIMMER[] = {
    setting("timer", tx.autodimmer_timer),
    setting("dimvalue", tx.dimvalue),
};

constexpr Setting COUNTDOWN[] = {
    setting("prealerttime", tx.prealerttime),
    setting("prealertinterval", tx.prealertinterval),
    setting("timeupinterval", tx.timeupinterval),
};

struct CalibrationKey {
    const char *key;
    int16_t StickCalibration::*field;
};
constexpr CalibrationKey CALIBRATION_KEYS[] = {
    {"max", &StickCalibration::max},
    {"min", &StickCalibration::min},
    {"zero", &StickCalibration::zero},
};

template <typename T, size_t N>
constexpr size_t count(const T (&)[N]) {
    return N;
}

// Whole text as a signed decimal number, saturating far beyond any field's range.
bool parse_decimal(const char *text, int64_t *out) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    if (!*text) return false;
    int64_t value = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return false;
        // Beyond 2^40 further digits are still checked but no longer added. The value stays below
        // 2^44, so it cannot overflow, yet it exceeds every 32-bit limit and the callers clamp it
        // to their maximum.
        if (value < (int64_t{1} << 40)) value = value * 10 + (*text - '0');
    }
    *out = negative ? -value : value;
    return true;
}

uint32_t get_value(const Setting &s) {
    switch (s.size) {
        case 1: return *static_cast<const uint8_t *>(s.field);
        case 2: return *static_cast<const uint16_t *>(s.field);
        default: return *static_cast<const uint32_t *>(s.field);
    }
}

void set_value(const Setting &s, uint32_t value) {
    switch (s.size) {
        case 1: *static_cast<uint8_t *>(s.field) = static_cast<uint8_t>(value); break;
        case 2: *static_cast<uint16_t *>(s.field) = static_cast<uint16_t>(value); break;
        default: *static_cast<uint32_t *>(s.field) = value; break;
    }
}

// The result is 0 so that a caller can report and reject the line in one return statement.
int not_a_number(const char *key, const char *value) {
    CONFIG_Report("\"%s\": \"%s\" is not a whole number: the line is ignored", key, value);
    return 0;
}

void report_range(const char *key, const char *value, uint32_t min, uint32_t max, uint32_t v) {
    CONFIG_Report("\"%s\": %s is out of range %u..%u and becomes %u", key, value, min, max, v);
}

// Both comparisons are done in 64 bits, so a negative number counts as below the minimum instead
// of wrapping to a huge unsigned one: -5 in 0..10 gives 0.
uint32_t clamp(int64_t value, uint32_t min, uint32_t max) {
    if (value < min) return min;
    if (value > max) return max;
    return static_cast<uint32_t>(value);
}

// 1 when the key is one of the settings and its value a number (clamped to the setting's range).
int set_from(const Setting *settings, size_t n, const char *key, const char *value) {
    for (size_t i = 0; i < n; i++) {
        if (strcasecmp(key, settings[i].key) != 0) continue;
        int64_t number;
        if (!parse_decimal(value, &number)) return not_a_number(key, value);
        uint32_t v = clamp(number, settings[i].min, settings[i].max);
        // A clamped value is reported but still stored and accepted: "brightness=15" stores 10 and
        // returns 1.
        if (v != number) report_range(key, value, settings[i].min, settings[i].max, v);
        set_value(settings[i], v);
        return 1;
    }
    return 0;
}

int set_calibration(const char *input, const char *key, const char *value) {
    int64_t n;
    // Rejects a suffix that is no number as well as zero and negatives; n is only read once
    // parsing has succeeded.
    if (!parse_decimal(input, &n) || n < 1) {
        CONFIG_Report("section [%s%s] names no input 1..%d: the line is ignored", CALIBRATE, input,
                      NUM_TX_INPUTS);
        return 0;
    }
    if (n > NUM_TX_INPUTS) {  // inputs this hardware does not have
        CONFIG_Report("section [%s%s]: there is no input %s (1..%d), the line is ignored",
                      CALIBRATE, input, input, NUM_TX_INPUTS);
        // Unlike the other ignored lines this one returns 1, so settings for an extra input do not
        // count as a failed line.
        return 1;
    }
    for (const CalibrationKey &k : CALIBRATION_KEYS) {
        if (strcasecmp(key, k.key) != 0) continue;
        int64_t number;
        if (!parse_decimal(value, &number)) return not_a_number(key, value);
        // Readings are signed: a stick at rest below its centre reads below zero.
        int64_t v = number < INT16_MIN ? INT16_MIN : number > INT16_MAX ? INT16_MAX : number;
        if (v != number)
            CONFIG_Report("\"%s\": %s is out of range %d..%d and becomes %d", key, value, INT16_MIN,
                          INT16_MAX, static_cast<int>(v));
        // Sections count from 1 and the array from 0: [calibrate3] fills calibration[2].
        tx.calibration[n - 1].*k.field = static_cast<int16_t>(v);
        return 1;
    }
    return 0;
}

int tx_ini_handler(void *, const char *section, const char *key, const char *value) {
    if (!*section) return set_from(TOP_LEVEL, count(TOP_LEVEL), key, value);
    // A match guarantees at least nine characters, so reading section[CALIBRATE_LEN] stays within
    // the string. A bare "calibrate" without a number falls through to the unknown section report.
    if (strncasecmp(section, CALIBRATE, CALIBRATE_LEN) == 0 && section[CALIBRATE_LEN]) {
        return set_calibration(section + CALIBRATE_LEN, key, value);
    }
    if (strcasecmp(section, "autodimmer") == 0) {
        return set_from(AUTODIMMER, count(AUTODIMMER), key, value);
    }
    if (strcasecmp(section, "countdowntimersettings") == 0) {
        return set_from(COUNTDOWN, count(COUNTDOWN), key, value);
    }
    if (strcasecmp(section, "telemetry") == 0) {
        // Only the non-default unit switches; a later default value does not switch back.
        if (strcasecmp(key, "temp") == 0) {
            if (strcasecmp(value, "farenheit") == 0) {
                tx.telem_units |= TELEM_UNIT_FAHRENHEIT;
            } else if (strcasecmp(value, "celcius") != 0) {
                CONFIG_Report("unknown temperature unit \"%s\" (celcius, farenheit) is ignored",
                              value);
            }
            return 1;
        }
        if (strcasecmp(key, "length") == 0) {
            if (strcasecmp(value, "feet") == 0) {
                tx.telem_units |= TELEM_UNIT_FEET;
            } else if (strcasecmp(value, "meters") != 0) {
                CONFIG_Report("unknown length unit \"%s\" (meters, feet) is ignored", value);
            }
            return 1;
        }
        return 0;
    }
    CONFIG_Report("unknown section [%s]: the line is ignored", section);
    return 0;
}

void write_settings(FILE *file) {
    // These keys belong to no section, so they must be written before the first header; after one,
    // tx_ini_handler would look them up in that section.
    for (const Setting &s : TOP_LEVEL) {
        tfp_fprintf(file, "%s=%d\n", s.key, static_cast<int>(get_value(s)));
    }
    for (int n = 0; n < NUM_TX_INPUTS; n++) {
        tfp_fprintf(file, "[%s%d]\n", CALIBRATE, n + 1);
        for (const CalibrationKey &k : CALIBRATION_KEYS) {
            tfp_fprintf(file, "  %s=%d\n", k.key, tx.calibration[n].*k.field);
        }
    }
    tfp_fprintf(file, "[%s]\n", "autodimmer");
    // Printed unsigned because these tables hold full 32-bit fields, up to 4294967295. The
    // top-level values fit an int: they are at most 16 bits wide, apart from the mode, which is
    // limited to 1..4.
    for (const Setting &s : AUTODIMMER) tfp_fprintf(file, "%s=%u\n", s.key, get_value(s));
    tfp_fprintf(file, "[%s]\n", "countdowntimersettings");
    for (const Setting &s : COUNTDOWN) tfp_fprintf(file, "%s=%u\n", s.key, get_value(s));
    tfp_fprintf(file, "[%s]\n", "telemetry");
    // The unit words are part of the file format and must keep exactly the spelling that
    // tx_ini_handler compares with.
    tfp_fprintf(file, "%s=%s\n", "temp",
                tx.telem_units & TELEM_UNIT_FAHRENHEIT ? "farenheit" : "celcius");
    tfp_fprintf(file, "%s=%s\n", "length", tx.telem_units & TELEM_UNIT_FEET ? "feet" : "meters");
}

}  // namespace

void CONFIG_ResetTx() {
    // Clearing the whole record also zeroes the padding between fields, which the checksum covers
    // too.
    std::memset(&tx, 0, sizeof tx);
    tx.current_model = 1;
    tx.brightness = 5;
    tx.contrast = 5;
    tx.stick_mode = 2;
    tx.batt_alarm = 8000;
    tx.batt_critical = 7500;
    tx.batt_warning_interval = 30;
    tx.splash_delay = 35;
    tx.volume = 10;
    tx.autodimmer_timer = 20000;
    tx.prealerttime = 30000;
    tx.prealertinterval = 10000;
    tx.timeupinterval = 10000;
    // Has to follow the memset, which would wipe the default wiring, and precede the checksum,
    // which includes it.
    MCU_InitModules();
    saved_crc = Crc(&tx, sizeof tx);
    settings_read = false;
}

// Each step overlays the one before, so a key absent from tx.ini keeps its default. The checksum
// comes last: neither hardware.ini values nor numbers clamped while reading count as a change to
// be saved.
void CONFIG_LoadTx() {
    CONFIG_ResetTx();
    CONFIG_LoadHardware();
    CONFIG_IniParse(TX_FILE, tx_ini_handler, nullptr);
    saved_crc = Crc(&tx, sizeof tx);
    settings_read = true;
}

// Renews no checksum, so values that differ from the loaded ones count as a change in
// CONFIG_SaveTxIfNeeded.
int CONFIG_ReadTxFile(const char *path) { return CONFIG_IniParse(path, tx_ini_handler, nullptr); }

int CONFIG_WriteTxFile(const char *path, const char *temp) {
    // The language is switched off only for the write and must come back on after a failure too,
    // hence the result is held in ok.
    CONFIG_EnableLanguage(0);
    int ok = FS_ReplaceFile(path, temp, write_settings);
    CONFIG_EnableLanguage(1);
    return ok;
}

int CONFIG_WriteTx() {
    CONFIG_EnableLanguage(0);
    int ok = FS_ReplaceFile(TX_FILE, TX_FILE_NEW, write_settings);
    CONFIG_EnableLanguage(1);
    return ok;
}

void CONFIG_SaveTxIfNeeded() {
    // USB mode ends the program before the settings were read: saving the defaults then would
    // replace the user's file.
    if (!settings_read) return;
    uint32_t crc = Crc(&tx, sizeof tx);
    if (crc == saved_crc) return;
    // Kept only once written, so that a failed write is tried again at the next save point.
    if (CONFIG_WriteTx()) saved_crc = crc;
}
