/*
 * Stores the latest telemetry values, turns them into names and text, and sounds alarms on them.
 * Values enter through TELEMETRY_SetValue, which also raises an update flag; TELEMETRY_GetValue
 * cleans up the stored word, and the string functions format it by a descriptor table chosen by
 * the telemetry kind. GPS fields live in their own part of the record and bypass these tables.
 * TELEMETRY_Alarm has to be called regularly: each call ages the update flags when due and visits
 * one alarm, comparing its value with the model's threshold. Muting and resetting act on the same
 * per-alarm state.
 */
#include "core/telemetry.h"

#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/music.h"
#include "core/target.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

TelemetryRecord Telemetry;

namespace {

// Selects the conversion in TELEMETRY_GetValueStrByValue. Conversions affect the text alone;
// stored values, and the thresholds they are compared with, stay in the original units.
enum Format : uint8_t {
    FMT_NUMBER,
    FMT_TEMP,       // degrees Celsius, or Fahrenheit
    FMT_QARO_TEMP,  // degrees Celsius + 20; 0 shows 0
    FMT_ALT,        // metres, or feet
    FMT_DSM_AMPS,   // scaled to tenths of an ampere
    FMT_ON_OFF,
    FMT_JC_STATUS,
    FMT_JC_OFF,
};

// How TELEMETRY_GetValue reads the stored 32-bit word. For the 16-bit widths the high half is
// ignored, so a stored 0xFFFE reads as -2.
enum Width : uint8_t {
    W32,
    W16,       // the stored word's low half, signed
    W16_QARO,  // 16-bit, and 255 means no value
};

// How a name is put together: `word` translated or not, then `tail`.
enum NameKind : uint8_t {
    NAME_RAW,      // word + tail, untranslated
    NAME_TR,       // translated word + tail
    NAME_TR_BOTH,  // translated word + translated tail
    NAME_TR_INIT,  // translated word + first letter of the translated tail
};

struct Name {
    NameKind kind;
    const char *word;
    const char *tail;
};

// Describes one value. The number is an integer scaled by `decimals`: with 1 decimal, 999 means
// 99.9. `unit` is a character appended as it stands, and 0 appends none. `min` and `max` are
// handed out unchanged by TELEMETRY_GetMinValue and TELEMETRY_GetMaxValue.
struct ValueDesc {
    Name name;
    Name short_name;
    Format format;
    uint8_t decimals;
    char unit;
    Width width;
    int32_t min, max;
};

// Value numbers start at 1 and the tables at 0, so entry i describes value i + 1. The entries must
// keep the order of the value numbers; inserting one in the middle would give all later values the
// wrong name and scale.
constexpr ValueDesc qaro_values[TLM_QARO_LAST] = {
    {{NAME_TR, "TelemV", "1"}, {NAME_TR, "Volt", "1"}, FMT_NUMBER, 1, 'V', W32, 2, 999},
    {{NAME_TR, "TelemV", "2"}, {NAME_TR, "Volt", "2"}, FMT_NUMBER, 1, 'V', W32, 2, 999},
    {{NAME_TR, "TelemV", "3"}, {NAME_TR, "Volt", "3"}, FMT_NUMBER, 1, 'V', W32, 2, 999},
    {{NAME_TR, "TelemT", "1"}, {NAME_TR, "Temp", "1"}, FMT_QARO_TEMP, 0, 0, W16_QARO, -20, 220},
    {{NAME_TR, "TelemT", "2"}, {NAME_TR, "Temp", "2"}, FMT_QARO_TEMP, 0, 0, W16_QARO, -20, 220},
    {{NAME_TR, "TelemT", "3"}, {NAME_TR, "Temp", "3"}, FMT_QARO_TEMP, 0, 0, W16_QARO, -20, 220},
    {{NAME_TR, "TelemT", "4"}, {NAME_TR, "Temp", "4"}, FMT_QARO_TEMP, 0, 0, W16_QARO, -20, 220},
    {{NAME_TR, "TelemRPM", "1"}, {NAME_TR, "RPM", "1"}, FMT_NUMBER, 0, 0, W32, 120, 30600},
    {{NAME_TR, "TelemRPM", "2"}, {NAME_TR, "RPM", "2"}, FMT_NUMBER, 0, 0, W32, 120, 30600},
};

// Same indexing as above. The combined entry's name joins two translated words, while its short
// name takes just the first letter of the second, giving "VoltA" when nothing is translated.
constexpr ValueDesc frsky_values[TLM_FRSKY_LAST] = {
    {{NAME_TR, "TelemRSSI", ""}, {NAME_TR, "RSSI", ""}, FMT_NUMBER, 0, 'd', W32, 0, 60000},
    {{NAME_TR, "TelemV", "1"}, {NAME_TR, "Volt", "1"}, FMT_NUMBER, 2, 'V', W32, 0, 1326},
    {{NAME_TR, "TelemV", "2"}, {NAME_TR, "Volt", "2"}, FMT_NUMBER, 2, 'V', W32, 0, 8538},
    {{NAME_TR, "TelemV", "3"}, {NAME_TR, "Volt", "3"}, FMT_NUMBER, 2, 'V', W32, 0, 3000},
    {{NAME_TR, "LQI", ""}, {NAME_TR, "LQI", ""}, FMT_NUMBER, 0, 0, W32, 0, 127},
    {{NAME_TR, "LRSSI", ""}, {NAME_TR, "LRSSI", ""}, FMT_NUMBER, 0, 'd', W32, -200, -10},
    {{NAME_TR_BOTH, "TelemV", "Amp"},
     {NAME_TR_INIT, "Volt", "Amps"},
     FMT_NUMBER,
     2,
     'V',
     W32,
     0,
     4800},
    {{NAME_TR, "TelemT", "1"}, {NAME_TR, "Temp", "1"}, FMT_TEMP, 0, 0, W32, -30, 250},
    {{NAME_TR, "TelemT", "2"}, {NAME_TR, "Temp", "2"}, FMT_TEMP, 0, 0, W32, -30, 250},
    {{NAME_TR, "TelemRPM", ""}, {NAME_TR, "RPM", ""}, FMT_NUMBER, 0, 'R', W32, 60, 60000},
    {{NAME_TR, "MinCell", ""}, {NAME_TR, "MinCell", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_TR, "AllCell", ""}, {NAME_TR, "AllCell", ""}, FMT_NUMBER, 2, 'V', W32, 0, 3000},
    {{NAME_RAW, "C1", ""}, {NAME_RAW, "C1", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_RAW, "C2", ""}, {NAME_RAW, "C2", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_RAW, "C3", ""}, {NAME_RAW, "C3", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_RAW, "C4", ""}, {NAME_RAW, "C4", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_RAW, "C5", ""}, {NAME_RAW, "C5", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_RAW, "C6", ""}, {NAME_RAW, "C6", ""}, FMT_NUMBER, 2, 'V', W32, 0, 500},
    {{NAME_TR, "Fuel", ""}, {NAME_TR, "Fuel", ""}, FMT_NUMBER, 0, '%', W32, 0, 100},
    {{NAME_TR, "Amps", ""}, {NAME_TR, "Amps", ""}, FMT_NUMBER, 1, 'A', W32, 0, 1000},
    {{NAME_TR, "Alt", ""}, {NAME_TR, "Alt", ""}, FMT_ALT, 2, 0, W32, -50000, 900000},
    {{NAME_TR, "VSI", ""}, {NAME_TR, "VSI", ""}, FMT_ALT, 2, 0, W32, -500000, 500000},
    {{NAME_TR, "DIS", ""}, {NAME_TR, "DIS", ""}, FMT_NUMBER, 0, 'D', W32, 0, 500000},
};

// Most DSM values have one name for both uses.
#define DSM(kind, word, tail) \
    {kind, word, tail}, { kind, word, tail }

// Same indexing again. The macro fills both the name and the short name of an entry; entries whose
// two names differ are written out.
constexpr ValueDesc dsm_values[TLM_DSM_LAST] = {
    {DSM(NAME_TR, "Fades", "A"), FMT_NUMBER, 0, 0, W32, 0, 999},
    {DSM(NAME_TR, "Fades", "B"), FMT_NUMBER, 0, 0, W32, 0, 999},
    {DSM(NAME_TR, "Fades", "L"), FMT_NUMBER, 0, 0, W32, 0, 999},
    {DSM(NAME_TR, "Fades", "R"), FMT_NUMBER, 0, 0, W32, 0, 999},
    {DSM(NAME_TR, "Loss", ""), FMT_NUMBER, 0, 0, W32, 0, 999},
    {DSM(NAME_TR, "Holds", ""), FMT_NUMBER, 0, 0, W32, 0, 999},
    {{NAME_TR, "Volt", "1"}, {NAME_TR, "RxV", ""}, FMT_NUMBER, 2, 'V', W32, 0, 800},
    {{NAME_TR, "Volt", "2"}, {NAME_TR, "Bat", ""}, FMT_NUMBER, 2, 'V', W32, 0, 6000},
    {DSM(NAME_TR, "RPM", ""), FMT_NUMBER, 0, 0, W32, 200, 65500},
    {DSM(NAME_TR, "Temp", ""), FMT_TEMP, 0, 0, W16, -40, 538},
    {DSM(NAME_TR, "Amps", ""), FMT_DSM_AMPS, 1, 'A', W16, -762, 762},
    {DSM(NAME_RAW, "Pbox.V1", ""), FMT_NUMBER, 2, 'V', W32, 0, 1000},
    {DSM(NAME_RAW, "Pbox.V2", ""), FMT_NUMBER, 2, 'V', W32, 0, 1000},
    {DSM(NAME_RAW, "Pbox.C1", ""), FMT_NUMBER, 0, 0, W32, 0, 32766},
    {DSM(NAME_RAW, "Pbox.C2", ""), FMT_NUMBER, 0, 0, W32, 0, 32766},
    {DSM(NAME_RAW, "PboxAV1", ""), FMT_ON_OFF, 0, 0, W32, 0, 1},
    {DSM(NAME_RAW, "PboxAV2", ""), FMT_ON_OFF, 0, 0, W32, 0, 1},
    {DSM(NAME_RAW, "PboxAC1", ""), FMT_ON_OFF, 0, 0, W32, 0, 1},
    {DSM(NAME_RAW, "PboxAC2", ""), FMT_ON_OFF, 0, 0, W32, 0, 1},
    {DSM(NAME_TR, "AirSpd", ""), FMT_NUMBER, 0, 0, W32, 0, 999},
    {DSM(NAME_TR, "Alt.", ""), FMT_ALT, 1, 0, W16, 0, 65500},
    {DSM(NAME_TR, "Alt.max", ""), FMT_ALT, 1, 0, W16, 0, 65500},
    {DSM(NAME_RAW, "g -> X", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "g -> Y", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "g -> Z", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "g max X", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "g max Y", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "g max Z", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "g min Z", ""), FMT_NUMBER, 2, 'g', W16, -4000, 4000},
    {DSM(NAME_RAW, "Jc.Stat", ""), FMT_JC_STATUS, 0, 0, W32, 0, 0},
    {DSM(NAME_RAW, "Jc.THR", ""), FMT_NUMBER, 0, '%', W32, 0, 159},
    {DSM(NAME_RAW, "Jc.V1", ""), FMT_NUMBER, 2, 'V', W32, 0, 6000},
    {DSM(NAME_RAW, "Jc.V2", ""), FMT_NUMBER, 2, 'V', W32, 0, 6000},
    {DSM(NAME_RAW, "Jc.RPM", ""), FMT_NUMBER, 0, 0, W32, 0, 999999},
    {DSM(NAME_RAW, "Jc.Temp", ""), FMT_TEMP, 0, 0, W32, 0, 999},
    {DSM(NAME_RAW, "Jc.Off", ""), FMT_JC_OFF, 0, 0, W32, 0, 0},
    {DSM(NAME_RAW, "RxCap.A", ""), FMT_NUMBER, 2, 'A', W16, -1800, 1800},
    {DSM(NAME_RAW, "RxCap.C", ""), FMT_NUMBER, 1, 0, W16, -32766, 32766},
    {DSM(NAME_RAW, "RxCap.V", ""), FMT_NUMBER, 2, 'V', W32, 0, 1260},
    {DSM(NAME_RAW, "BtCap.A", ""), FMT_NUMBER, 1, 'A', W16, -1400, 1400},
    {DSM(NAME_RAW, "BtCap.C", ""), FMT_NUMBER, 0, 0, W16, -32766, 32766},
    {DSM(NAME_RAW, "BtCap.T", ""), FMT_TEMP, 1, 0, W32, 0, 1500},
    {DSM(NAME_RAW, "Var.Alt", ""), FMT_ALT, 1, 0, W16, 0, 65500},
    {DSM(NAME_RAW, "Var.CR1", ""), FMT_ALT, 1, 0, W16, 0, 25},
    {DSM(NAME_RAW, "Var.CR2", ""), FMT_ALT, 1, 0, W16, 0, 50},
    {DSM(NAME_RAW, "Var.CR3", ""), FMT_ALT, 1, 0, W16, 0, 100},
    {DSM(NAME_RAW, "Var.CR4", ""), FMT_ALT, 1, 0, W16, 0, 150},
    {DSM(NAME_RAW, "Var.CR5", ""), FMT_ALT, 1, 0, W16, 0, 200},
    {DSM(NAME_RAW, "Var.CR6", ""), FMT_ALT, 1, 0, W16, 0, 250},
    {DSM(NAME_RAW, "ESC.A1", ""), FMT_NUMBER, 2, 'A', W32, 0, 15000},
    {DSM(NAME_RAW, "ESC.A2", ""), FMT_NUMBER, 1, 'A', W32, 0, 254},
    {DSM(NAME_RAW, "ESC.V1", ""), FMT_NUMBER, 2, 'V', W32, 0, 6000},
    {DSM(NAME_RAW, "ESC.V2", ""), FMT_NUMBER, 2, 'V', W32, 0, 1270},
    {DSM(NAME_RAW, "ESC.T1", ""), FMT_TEMP, 1, 0, W32, 0, 1500},
    {DSM(NAME_RAW, "ESC.T2", ""), FMT_TEMP, 1, 0, W32, 0, 1500},
    {DSM(NAME_RAW, "ESC.RPM", ""), FMT_NUMBER, 0, 0, W32, 0, 655340},
    {DSM(NAME_RAW, "ESC.THR", ""), FMT_NUMBER, 1, '%', W32, 0, 1270},
    {DSM(NAME_RAW, "ESC.PWR", ""), FMT_NUMBER, 1, '%', W32, 0, 1270},
};

#undef DSM

// GPS values, from TLM_GPS_LATITUDE on.
constexpr const char *gps_names[TLM_GPS_LAST - TLM_GPS_LATITUDE + 1] = {
    "Latitude", "Longitude", "Altitude", "Speed", "Time", "Heading", "SatCount",
};

// Turbine status and off-condition texts, by the value's low byte (less 6 above 15).
constexpr const char *jc_status[] = {
    "OFF",
    "WAIT FOR RPM",
    "IGNITE",
    "ACCELERATE",
    "STABILIZE",
    "LEARN HIGH",
    "LEARN LOW",
    "?",
    "SLOW DOWN",
    "MANUAL",
    "AUTO OFF",
    "RUN",
    "ACCELERATION DELAY",
    "SPEED REG",
    "TWO SHAFT REGULATE",
    "PRE HEAT",
    "PRE HEAT 2",
    "MAIN F START",
    "",
    "KERO FULL ON",
    "MAX STATE",
};

// Read through format_text like the status table, so the same index shift applies.
constexpr const char *jc_off_condition[] = {
    "NA",
    "OFF BY RC",
    "OVER TEMPERATURE",
    "IGNITION TIMEOUT",
    "ACCELERATION TIMEOUT",
    "ACCELERATION TOO SLOW",
    "OVER RPM",
    "LOW RPM OFF",
    "LOW BATTERY",
    "AUTO OFF",
    "LOW TEMP OFF",
    "HIGH TEMP OFF",
    "GLOW PLUG DEFECTIVE",
    "WATCH DOG TIMER",
    "FAIL SAFE OFF",
    "MANUAL OFF",
    "POWER BATT FAIL",
    "TEMP SENSOR FAIL",
    "FUEL FAIL",
    "PROP FAIL",
    "2nd ENGINE FAIL",
    "2nd ENGINE DIFFERENTIAL TOO HIGH",
    "2nd ENGINE NO COMMUNICATION",
    "MAX OFF CONDITION",
};

constexpr uint32_t ROLLOVER_MS = 5000;
// Applies to each alarm by itself, while the repeat time below is shared by all of them.
constexpr uint32_t ALARM_CHECK_MS = 500;
constexpr uint32_t ALARM_REPEAT_MS = 2000;

// Alarm state.
unsigned k;                             // the alarm visited last
uint8_t alarm_state[NUM_TELEM_ALARMS];  // 0 idle, 1 sounding, 2 and more muted
// Subtracted from the value before the comparison with the threshold; 0 unless the alarm was
// muted.
int32_t mute_value[NUM_TELEM_ALARMS];
// Earliest time of the next check, one per alarm.
uint32_t alarm_time[NUM_TELEM_ALARMS];
// Flags of the previous rollover period, kept so that a value does not look stale right after the
// current flags are cleared.
uint32_t last_updated[TELEM_NUM_UPDATED_WORDS];
// Earliest time of the next alarm tune, whichever alarm it belongs to.
uint32_t music_time;
uint32_t error_time;
// The deadlines above start at the first alarm step: a deadline of 0 compared with the signed
// difference would lie in the future whenever the clock is at 2^31 or above.
bool deadlines_started;

// Null means that the current kind has no descriptor for the number, which callers must handle.
// The result depends on the kind flags, so the same number can describe another value once the
// kind changes.
const ValueDesc *describe(unsigned n) {
    if (n == 0) return nullptr;
    switch (TELEMETRY_Type()) {
        case TLM_KIND_DSM: return n <= TLM_DSM_LAST ? &dsm_values[n - 1] : nullptr;
        case TLM_KIND_FRSKY: return n <= TLM_FRSKY_LAST ? &frsky_values[n - 1] : nullptr;
        default: return n <= TLM_QARO_LAST ? &qaro_values[n - 1] : nullptr;
    }
}

bool is_gps(unsigned n) { return n >= TLM_GPS_LATITUDE && n <= TLM_GPS_LAST; }

// Takes 64 bits so that the lowest 32-bit value can be negated without overflow.
uint64_t magnitude(int64_t v) { return static_cast<uint64_t>(v < 0 ? -v : v); }

bool fahrenheit() { return Transmitter.telem_units & TELEM_UNIT_FAHRENHEIT; }
bool feet() { return Transmitter.telem_units & TELEM_UNIT_FEET; }

// Text that does not fit is cut to TELEM_STR_SIZE - 1 characters, so the buffer must have
// TELEM_STR_SIZE bytes.
char *copy(char *buffer, const char *text) {
    strlcpy(buffer, text, TELEM_STR_SIZE);
    return buffer;
}

// Decimal with `decimals` digits after the point while the number is short enough to show them;
// longer numbers lose their fraction.
char *format_number(char *buffer, int64_t value, unsigned decimals, char unit) {
    char *out = buffer;
    if (value < 0) *out++ = '-';
    char digits[24];
    uint64_t mag = static_cast<uint64_t>(value < 0 ? -value : value);
    char reversed[24];
    int len = 0;
    // Digits come out lowest first and are turned round below. The loop body runs at least once,
    // so 0 still yields a digit.
    do {
        reversed[len++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    // Leading zeros guarantee one digit before the point: 5 with two decimals becomes "005" and is
    // shown as 0.05.
    int min_len = static_cast<int>(decimals) + 1;
    while (len < min_len) reversed[len++] = '0';
    for (int i = 0; i < len; i++) digits[i] = reversed[len - 1 - i];

    int whole = len - static_cast<int>(decimals);
    std::memcpy(out, digits, static_cast<size_t>(whole));
    out += whole;
    // With two decimals 500 gives 5.00, 1326 gives 13.2 and 12345 gives 123. Dropped digits are
    // cut off, not rounded. Zero is shown without a fraction, and a minus sign does not count
    // towards the length.
    if (decimals > 0 && len <= min_len + 1 && value != 0) {
        // The point and the fraction, within L + 1 characters up to three digits, else L.
        int room = (len <= 3 ? len + 1 : len) - whole - 1;
        *out++ = '.';
        std::memcpy(out, digits + whole, static_cast<size_t>(room));
        out += room;
    }
    if (unit) *out++ = unit;
    *out = '\0';
    return buffer;
}

char *format_temp(char *buffer, int64_t value, unsigned decimals) {
    if (!fahrenheit()) return format_number(buffer, value, decimals, 'C');
    // Zero stays 0 in Fahrenheit instead of becoming 32, because TELEMETRY_GetValue also returns 0
    // for a missing value.
    if (value != 0) {
        // 32 degrees in the value's own units: tenths carry ten times the offset.
        int64_t offset = 160;
        // The formula is v * 9 / 5 + 32 in one division. Without decimals 25 gives (225 + 160) / 5
        // = 77; with one decimal 250 gives (2250 + 1600) / 5 = 770, shown as 77.0F.
        for (unsigned d = 0; d < decimals; d++) offset *= 10;
        value = (value * 9 + offset) / 5;
    }
    return format_number(buffer, value, decimals, 'F');
}

char *format_length(char *buffer, int64_t value, unsigned decimals) {
    // One metre is taken as 3.28 feet and the decimals stay the same: 1000 with two decimals, 10
    // m, becomes 3280 and is shown as 32.8 feet.
    if (feet()) return format_number(buffer, value * 328 / 100, decimals, '\'');
    return format_number(buffer, value, decimals, 'm');
}

char *format_text(char *buffer, int32_t value, const char *const *table, unsigned count) {
    // Only the low byte counts, so the mask also makes negative values usable as an index. A byte
    // of 16 selects entry 10 and 29 selects entry 23; an index beyond the table gives an empty
    // text.
    unsigned s = static_cast<uint32_t>(value) & 0xff;
    if (s > 15) s -= 6;
    return copy(buffer, s < count ? table[s] : "");
}

char *format_coordinate(char *buffer, int32_t value, char positive, char negative) {
    // The value counts thousandths of an arc second, 3600000 to a degree. For example 173045500
    // leaves 245500 after 48 degrees, which is 4 minutes and 5.500 seconds. The sign goes into the
    // letter, and 0 gets the positive one. The two escaped bytes are the degree sign in UTF-8, so
    // it takes two bytes of the buffer.
    auto b = static_cast<uint32_t>(magnitude(value));
    tfp_snprintf(buffer, TELEM_STR_SIZE, "%c %3u\xc2\xb0 %02u' %02u.%03u\"",
                 value < 0 ? negative : positive, b / 3600000, b % 3600000 / 60000,
                 b % 60000 / 1000, b % 1000);
    return buffer;
}

char *format_gps(char *buffer, unsigned n, int32_t value) {
    switch (n) {
        case TLM_GPS_LATITUDE: return format_coordinate(buffer, value, 'N', 'S');
        case TLM_GPS_LONGITUDE: return format_coordinate(buffer, value, 'E', 'W');
        case TLM_GPS_ALTITUDE: {
            // The value is in millimetres, and the conversion gives thousandths of a foot: 100000
            // becomes 328000, shown as 328.000ft. The sign is printed apart from the magnitude, as
            // -500 would otherwise lose it when the whole part is 0.
            int64_t mm = feet() ? static_cast<int64_t>(value) * 328 / 100 : value;
            uint64_t m = magnitude(mm);
            tfp_snprintf(buffer, TELEM_STR_SIZE, "%c%u.%03u%s", mm < 0 ? '-' : ' ',
                         static_cast<unsigned>(m / 1000), static_cast<unsigned>(m % 1000),
                         feet() ? "ft" : "m");
            return buffer;
        }
        case TLM_GPS_SPEED: {
            // From millimetres per second to thousandths of the shown unit: 10000 gives 36000,
            // shown as 36.000km/h, or 22370, shown as 22.370mph. The product needs 64 bits for
            // large values.
            int64_t speed = static_cast<int64_t>(value) * (feet() ? 2237 : 3600) / 1000;
            uint64_t s = magnitude(speed);
            tfp_snprintf(buffer, TELEM_STR_SIZE, "%s%u.%03u%s", speed < 0 ? "-" : "",
                         static_cast<unsigned>(s / 1000), static_cast<unsigned>(s % 1000),
                         feet() ? "mph" : "km/h");
            return buffer;
        }
        case TLM_GPS_TIME: {
            // Read from the record rather than from `value`, so a caller's own value has no effect
            // here. From the lowest bit up the word packs 6 bits of seconds, 6 of minutes, 5 of
            // hours, 5 of day, 4 of month and 6 of years since 2000. Reading it as unsigned keeps
            // the year right when the top bit is set.
            uint32_t t = Telemetry.gps.time;
            tfp_snprintf(buffer, TELEM_STR_SIZE, "%2u:%02u:%02u %4u-%02u-%02u", (t >> 12) & 0x1f,
                         (t >> 6) & 0x3f, t & 0x3f, (t >> 26) + 2000, (t >> 22) & 0x0f,
                         (t >> 17) & 0x1f);
            return buffer;
        }
        case TLM_GPS_HEADING: return format_number(buffer, value, 1, 0);
        default: return format_number(buffer, value, 0, 0);
    }
}

char *build_name(char *buffer, const Name &name) {
    const char *word = name.kind == NAME_RAW ? name.word : _tr(name.word);
    switch (name.kind) {
        case NAME_TR_BOTH:
            tfp_snprintf(buffer, TELEM_NAME_SIZE, "%s%s", word, _tr(name.tail));
            break;
        case NAME_TR_INIT: {
            // A one-letter string, so the same format as for the other kinds can be used. An empty
            // translation simply adds nothing.
            char initial[2] = {_tr(name.tail)[0], '\0'};
            tfp_snprintf(buffer, TELEM_NAME_SIZE, "%s%s", word, initial);
            break;
        }
        default: tfp_snprintf(buffer, TELEM_NAME_SIZE, "%s%s", word, name.tail); break;
    }
    return buffer;
}

// Names of numbers that the kind's table does not list.
char *unlisted_name(char *buffer, unsigned n) {
    // Further FrSky numbers still get a distinct name made from the number itself, up to the last
    // one that can be stored. Others get an empty name.
    if (TELEMETRY_Type() == TLM_KIND_FRSKY && n > TLM_FRSKY_LAST && n <= TELEM_NUM_VALUES) {
        tfp_snprintf(buffer, TELEM_NAME_SIZE, "FrST%d", static_cast<int>(n));
    } else {
        buffer[0] = '\0';
    }
    return buffer;
}

bool bit_set(const uint32_t *words, unsigned n) { return words[n / 32] & (1u << (n % 32)); }

int telemetry_state() { return PROTOCOL_GetTelemetryState(); }

// Ages the update flags in two steps: the current set becomes the previous one and a new set
// begins. As TELEMETRY_IsUpdated accepts both sets, a value that stops arriving counts as updated
// for about 5 to 10 seconds, depending on when in the period it last came. This runs only from
// TELEMETRY_Alarm, so flags do not age while that is not called.
void rollover(uint32_t now) {
    if (!CLOCK_Reached(now, error_time)) return;
    error_time = now + ROLLOVER_MS;
    for (int i = 0; i < TELEM_NUM_UPDATED_WORDS; i++) {
        last_updated[i] = Telemetry.updated[i];
        Telemetry.updated[i] = 0;
    }
}

// False makes an alarm trigger above its threshold, true at or below it.
bool alarm_direction(unsigned i) { return (Model.telem_flags >> i) & 1; }

}  // namespace

void TELEMETRY_SetUpdated(unsigned n) {
    // Number 40 is bit 8 of word 1. Numbers beyond the flag words are ignored.
    if (n < TELEM_NUM_UPDATED_WORDS * 32) Telemetry.updated[n / 32] |= 1u << (n % 32);
}

void TELEMETRY_SetValue(unsigned n, int32_t value) {
    // Numbers outside the array are dropped without raising a flag; entry 0 stays unwritten, as 0
    // stands for no source.
    if (n < 1 || n > TELEM_NUM_VALUES) return;
    Telemetry.value[n] = value;
    TELEMETRY_SetUpdated(n);
}

// Flags are only added, so asking for TLM_KIND_QARO changes nothing. TELEMETRY_ResetState clears
// them.
void TELEMETRY_SetType(int kind) {
    if (kind == TLM_KIND_DSM) Telemetry.kind_flags |= TELEM_FLAG_DSM;
    if (kind == TLM_KIND_FRSKY) Telemetry.kind_flags |= TELEM_FLAG_FRSKY;
}

int TELEMETRY_Type() {
    // DSM wins if both flags are set; with neither set the kind is QARO.
    if (Telemetry.kind_flags & TELEM_FLAG_DSM) return TLM_KIND_DSM;
    if (Telemetry.kind_flags & TELEM_FLAG_FRSKY) return TLM_KIND_FRSKY;
    return TLM_KIND_QARO;
}

int TELEMETRY_GetNumTelemSrc() {
    switch (TELEMETRY_Type()) {
        case TLM_KIND_DSM: return TLM_DSM_LAST;
        case TLM_KIND_FRSKY: return TLM_FRSKY_LAST;
        default: return TLM_QARO_LAST;
    }
}

int32_t TELEMETRY_GetValue(unsigned n) {
    // GPS fields carry any bit pattern: a coordinate is never "no value".
    switch (n) {
        case TLM_GPS_LATITUDE: return Telemetry.gps.latitude;
        case TLM_GPS_LONGITUDE: return Telemetry.gps.longitude;
        case TLM_GPS_ALTITUDE: return Telemetry.gps.altitude;
        case TLM_GPS_SPEED: return Telemetry.gps.velocity;
        case TLM_GPS_TIME: return static_cast<int32_t>(Telemetry.gps.time);
        case TLM_GPS_HEADING: return Telemetry.gps.heading;
        case TLM_GPS_SATCOUNT: return Telemetry.gps.satcount;
        default: break;
    }
    if (n == 0 || n > TELEM_NUM_VALUES) return 0;
    int32_t v = Telemetry.value[n];
    const ValueDesc *desc = describe(n);
    if (desc && desc->width != W32) {
        // 255 is turned into 0xffff, which reads as -1 and is then caught by the missing-value
        // test at the end.
        if (desc->width == W16_QARO && (v & 0xffff) == 255) v = 0xffff;
        v = static_cast<int16_t>(v & 0xffff);
    }
    // Fifteen set low bits mark a missing value, reported as 0. That covers 32767, 65535 and -1,
    // so callers cannot tell a missing value from a real 0 and must ask TELEMETRY_IsUpdated.
    return (v & 0x7fff) == 0x7fff ? 0 : v;
}

int TELEMETRY_IsUpdated(unsigned n) {
    // 255 is no value number here but asks whether anything at all arrived lately.
    if (n == 255) {
        for (int i = 0; i < TELEM_NUM_UPDATED_WORDS; i++) {
            if (Telemetry.updated[i] || last_updated[i]) return 1;
        }
        return 0;
    }
    if (n >= TELEM_NUM_UPDATED_WORDS * 32) return 0;
    return bit_set(Telemetry.updated, n) || bit_set(last_updated, n);
}

char *TELEMETRY_GetValueStr(char *buffer, unsigned n) {
    return TELEMETRY_GetValueStrByValue(buffer, n, TELEMETRY_GetValue(n));
}

char *TELEMETRY_GetValueStrByValue(char *buffer, unsigned n, int32_t value) {
    // GPS numbers are handled first, because their formats do not come from the kind's table.
    if (is_gps(n)) return format_gps(buffer, n, value);
    const ValueDesc *desc = describe(n);
    if (!desc) return format_number(buffer, value, 0, 0);
    switch (desc->format) {
        case FMT_TEMP: return format_temp(buffer, value, desc->decimals);
        // The stored number is 20 above the temperature: 45 is shown as 25C. Zero is passed on as
        // it is, so that a missing value does not appear as -20.
        case FMT_QARO_TEMP: return format_temp(buffer, value == 0 ? 0 : value - 20, 0);
        case FMT_ALT: return format_length(buffer, value, desc->decimals);
        case FMT_DSM_AMPS:
            // One step is 1.96791 tenths of an ampere: 100 gives 196, shown as 19.6A. The product
            // is formed in 64 bits because a large 16-bit reading would overflow 32.
            return format_number(buffer, static_cast<int64_t>(value) * 196791 / 100000,
                                 desc->decimals, desc->unit);
        case FMT_ON_OFF: return copy(buffer, _tr(value ? "On" : "Off"));
        case FMT_JC_STATUS:
            return format_text(buffer, value, jc_status, sizeof jc_status / sizeof *jc_status);
        case FMT_JC_OFF:
            return format_text(buffer, value, jc_off_condition,
                               sizeof jc_off_condition / sizeof *jc_off_condition);
        default: return format_number(buffer, value, desc->decimals, desc->unit);
    }
}

char *TELEMETRY_Name(char *buffer, unsigned n) {
    if (n == 0) return copy(buffer, _tr("None"));
    const ValueDesc *desc = describe(n);
    return desc ? build_name(buffer, desc->name) : unlisted_name(buffer, n);
}

char *TELEMETRY_ShortName(char *buffer, unsigned n) {
    if (n == 0) return copy(buffer, _tr("None"));
    // GPS names come from their own list, whose first entry belongs to TLM_GPS_LATITUDE.
    if (is_gps(n)) return copy(buffer, _tr(gps_names[n - TLM_GPS_LATITUDE]));
    const ValueDesc *desc = describe(n);
    return desc ? build_name(buffer, desc->short_name) : unlisted_name(buffer, n);
}

int32_t TELEMETRY_GetMinValue(unsigned n) {
    const ValueDesc *desc = describe(n);
    return desc ? desc->min : 0;
}

int32_t TELEMETRY_GetMaxValue(unsigned n) {
    const ValueDesc *desc = describe(n);
    return desc ? desc->max : 0;
}

// One step of the alarm machine, visiting a single alarm per call. It must run on the main thread,
// since MUSIC_Play reads a file. With a telemetry state of 0 nothing moves: flags do not age and
// alarms keep their state.
void TELEMETRY_Alarm() {
    if (telemetry_state() == 0) return;
    uint32_t now = CLOCK_getms();
    if (!deadlines_started) {
        deadlines_started = true;
        error_time = music_time = now;
        for (uint32_t &t : alarm_time) t = now;
    }
    rollover(now);

    // Advancing before use makes the first call after a reset visit alarm 1; alarm 0 comes at the
    // end of the round.
    k = (k + 1) % NUM_TELEM_ALARMS;
    unsigned source = Model.telem_alarm[k];
    if (CLOCK_Reached(now, alarm_time[k])) {
        alarm_time[k] = now + ALARM_CHECK_MS;
        // An unused alarm, or one whose value has stopped arriving, falls back to idle and forgets
        // its muting. A lost signal therefore does not keep an old alarm sounding.
        if (source == 0 || !TELEMETRY_IsUpdated(source)) {
            TELEMETRY_ResetAlarm(k);
        } else {
            int64_t v = TELEMETRY_GetValue(source);
            // Done in 64 bits so that the subtraction cannot overflow. With a threshold of 50 and
            // no muting, 60 triggers an upper alarm, and 50 or less triggers one with the
            // direction bit set.
            bool triggered = (v - mute_value[k] > Model.telem_alarm_val[k]) != alarm_direction(k);
            // Only an idle alarm starts to sound. A muted one that is still triggered stays muted,
            // and one no longer triggered returns to idle, ready to sound again.
            if (triggered && alarm_state[k] == 0) alarm_state[k] = 1;
            if (!triggered && alarm_state[k] != 0) alarm_state[k] = 0;
        }
    }
    // Tested on each visit, not just when the value is checked. The shared deadline lets one alarm
    // tune start per 2 seconds; with several sounding, the first one visited after the deadline
    // gets its turn.
    if (alarm_state[k] == 1 && CLOCK_Reached(now, music_time)) {
        music_time = now + ALARM_REPEAT_MS;
        // The last three alarms also bring up the telemetry monitor.
        if (k >= 3 && source <= 9u + static_cast<unsigned>(TELEMETRY_Type())) {
            PAGE_ShowTelemetryAlarm();
        }
        // Relies on the telemetry alarm tunes being consecutive in the Music enum, in the order of
        // the alarms.
        MUSIC_Play(static_cast<uint16_t>(MUSIC_TELEMALARM1 + k));
    }
}

void TELEMETRY_MuteAlarm() {
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (alarm_state[i] != 1) continue;
        // The present value becomes the new base. An upper alarm at 50 muted at 60 compares 0 at
        // its next check and returns to idle; while this base remains, it sounds again only above
        // 110. With the direction bit set the base lies 256 lower, so the compared value is 256.
        mute_value[i] = TELEMETRY_GetValue(Model.telem_alarm[i]) - 256 * alarm_direction(i);
        alarm_state[i]++;
    }
}

// Clears the state and the muting base but not the check deadline, so an alarm that still applies
// can start again at its next check.
void TELEMETRY_ResetAlarm(unsigned i) {
    if (i >= NUM_TELEM_ALARMS) return;
    alarm_state[i] = 0;
    mute_value[i] = 0;
}

int TELEMETRY_HasAlarm(unsigned n) {
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++) {
        // The first alarm watching the value decides. Muted and idle alarms both count as no
        // alarm.
        if (Model.telem_alarm[i] == n) return alarm_state[i] == 1;
    }
    return 0;
}

void TELEMETRY_ResetValues() {
    PROTOCOL_ResetTelemetry();
    // A short tone confirms the reset. The volume setting of 0 to 10 becomes a percentage, and the
    // null callback ends the sound after its 100 ms.
    SOUND_SetFrequency(3951, Transmitter.volume * 10u);
    SOUND_StartWithoutVibrating(100, nullptr);
}

void TELEMETRY_ResetState() {
    // Clears values, GPS fields, update flags and kind flags together, so the kind is QARO again
    // until a type is set.
    std::memset(&Telemetry, 0, sizeof Telemetry);
    k = 0;
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        alarm_state[i] = 0;
        mute_value[i] = 0;
        alarm_time[i] = 0;
    }
    for (uint32_t &word : last_updated) word = 0;
    music_time = 0;
    error_time = 0;
    // Makes the next alarm step set all deadlines from the clock, so the zeros written above are
    // not used as times.
    deadlines_started = false;
}
