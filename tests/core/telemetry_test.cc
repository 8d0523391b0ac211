/*
 * Checks how telemetry values are read, formatted, named, aged and turned into alarms. The kind
 * held in Telemetry.kind_flags decides what a value number means, so tests select a kind before
 * they read or name a kind-specific value. Values go straight into the global Telemetry record;
 * the alarm tests also mark them as updated, because an alarm ignores a value without that mark.
 * Time moves only when a test advances the headless clock, and alarms are observed through
 * TELEMETRY_HasAlarm() and through the tones, which SoundEvents translates back into events.
 */
#include "core/telemetry.h"

#include <strings.h>

#include <set>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/music.h"
#include "tests/core/sound_events.h"
#include "tests/support/headless.h"

namespace {

// Clears the whole flag word first, because TELEMETRY_SetType() keeps bits that do not belong to a
// kind and they would carry over from an earlier case.
void set_kind(int kind) {
    Telemetry.kind_flags = 0;
    TELEMETRY_SetType(kind);
}

// Formats value `n` from the record in the current kind and units. The returned string is a copy,
// so it outlives the local buffer.
std::string value_str(unsigned n) {
    char buffer[TELEM_STR_SIZE];
    return TELEMETRY_GetValueStr(buffer, n);
}

class TelemetryTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.volume = 10;
    }

    // The alarm step on `n` user-interface ticks.
    static void ticks(int n) {
        // The clock moves before each step, so n ticks cover n * 100 ms: ticks(50) is 5 s.
        for (int i = 0; i < n; i++) {
            headless::advance_ms(100);
            TELEMETRY_Alarm();
        }
    }

    // Stores a value the way fresh data arrives: the number and its updated mark together. Writing
    // Telemetry.value alone leaves the alarms idle, which AlarmOnStaleValueStaysIdle relies on.
    static void store(unsigned n, int32_t value) {
        Telemetry.value[n] = value;
        TELEMETRY_SetUpdated(n);
    }

    // Built with the fixture, before SetUp() runs, so the sound file with one pitch per event is
    // already written by then. Its folder also takes the language file of the translation test.
    SoundEvents sounds;
};

TEST_F(TelemetryTest, KindsFromTheFlags) {
    // The DSM flag wins when both flags are set, and a word with neither flag, such as 0 or 0x80,
    // counts as QARO.
    struct Case {
        uint16_t flags;
        int kind, count;
    } cases[] = {
        {0, TLM_KIND_QARO, 9},
        {TELEM_FLAG_FRSKY, TLM_KIND_FRSKY, 23},
        {TELEM_FLAG_DSM, TLM_KIND_DSM, 58},
        {TELEM_FLAG_DSM | TELEM_FLAG_FRSKY, TLM_KIND_DSM, 58},
        {0x80, TLM_KIND_QARO, 9},
    };
    for (const Case &c : cases) {
        Telemetry.kind_flags = c.flags;
        EXPECT_EQ(TELEMETRY_Type(), c.kind) << c.flags;
        EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), c.count) << c.flags;
    }
    Telemetry.kind_flags = 0x80;
    TELEMETRY_SetType(TLM_KIND_FRSKY);
    EXPECT_EQ(Telemetry.kind_flags, 0x80 | TELEM_FLAG_FRSKY) << "other bits kept";
}

TEST_F(TelemetryTest, ValuesFormattedByKindAndUnits) {
    constexpr uint8_t F = TELEM_UNIT_FAHRENHEIT, FT = TELEM_UNIT_FEET;
    // Stored numbers are raw and their scale depends on kind and value. QARO temperatures are
    // offset by 20: 45 is 25 C, and 25 * 9 / 5 + 32 gives 77 F. One DSM current step is 0.196 A,
    // so 100 shows as 19.6A. Surplus decimals are cut, not rounded: 12345 hundredths of a volt
    // show as 123V.
    struct Case {
        int kind;
        uint8_t units;
        unsigned n;
        int32_t stored;
        const char *text;
    } cases[] = {
        {TLM_KIND_QARO, 0, TLM_QARO_VOLT1, 123, "12.3V"},
        {TLM_KIND_QARO, 0, TLM_QARO_VOLT2, 5, "0.5V"},
        {TLM_KIND_QARO, 0, TLM_QARO_VOLT3, 1234, "123V"},
        {TLM_KIND_QARO, 0, TLM_QARO_VOLT1, 0, "0V"},
        {TLM_KIND_QARO, 0, TLM_QARO_TEMP1, 45, "25C"},
        {TLM_KIND_QARO, F, TLM_QARO_TEMP1, 45, "77F"},
        {TLM_KIND_QARO, 0, TLM_QARO_TEMP2, 0, "0C"},
        {TLM_KIND_QARO, F, TLM_QARO_TEMP2, 0, "0F"},
        {TLM_KIND_QARO, 0, TLM_QARO_TEMP3, 255, "0C"},  // no value
        {TLM_KIND_QARO, F, TLM_QARO_TEMP4, 10, "14F"},  // -10 C
        {TLM_KIND_QARO, 0, TLM_QARO_RPM2, 12000, "12000"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_VOLT1, 1234, "12.3V"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_VOLT2, 123, "1.23V"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_VOLT3, 12345, "123V"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_CELL1, 5, "0.05V"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_AMPS, -56, "-5.6A"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_RSSI, 87, "87d"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_FUEL, 80, "80%"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_TEMP1, 25, "25C"},
        {TLM_KIND_FRSKY, F, TLM_FRSKY_TEMP2, 25, "77F"},
        {TLM_KIND_FRSKY, 0, TLM_FRSKY_ALT, 1234, "12.3m"},
        {TLM_KIND_FRSKY, FT, TLM_FRSKY_ALT, 1234, "40.4'"},
        {TLM_KIND_FRSKY, F, TLM_FRSKY_VSI, -12345, "-123m"},  // Fahrenheit leaves lengths alone
        {TLM_KIND_DSM, 0, TLM_DSM_AMPS, 100, "19.6A"},
        {TLM_KIND_DSM, 0, TLM_DSM_AMPS, 0x10000 + 100, "19.6A"},  // upper half ignored
        {TLM_KIND_DSM, 0, TLM_DSM_AMPS, 0xff9c, "-19.6A"},        // -100 as 16 bits
        {TLM_KIND_DSM, 0, TLM_DSM_TEMP, 0xfff6, "-10C"},
        {TLM_KIND_DSM, 0, TLM_DSM_BTCAP_T, 250, "25.0C"},
        {TLM_KIND_DSM, F, TLM_DSM_BTCAP_T, 250, "77.0F"},  // tenths keep 32 degrees as 320
        {TLM_KIND_DSM, F, TLM_DSM_ESC_T1, -400, "-40.0F"},
        {TLM_KIND_DSM, 0, TLM_DSM_VOLT1, 500, "5.00V"},
        {TLM_KIND_DSM, 0, TLM_DSM_ALT, 123, "12.3m"},
        {TLM_KIND_DSM, FT, TLM_DSM_ALT, 123, "40.3'"},
        {TLM_KIND_DSM, 0, TLM_DSM_G_X, 0xfe0c, "-5.00g"},
        {TLM_KIND_DSM, 0, TLM_DSM_PBOX_AV1, 1, "On"},
        {TLM_KIND_DSM, 0, TLM_DSM_PBOX_AC2, 0, "Off"},
        {TLM_KIND_DSM, 0, TLM_DSM_JC_STAT, 3, "ACCELERATE"},
        {TLM_KIND_DSM, 0, TLM_DSM_JC_STAT, 0x110, "AUTO OFF"},  // low byte 16, less 6
        {TLM_KIND_DSM, 0, TLM_DSM_JC_STAT, 26, "MAX STATE"},
        {TLM_KIND_DSM, 0, TLM_DSM_JC_STAT, 27, ""},
        {TLM_KIND_DSM, 0, TLM_DSM_JC_OFF, 27, "2nd ENGINE DIFFERENTIAL TOO HIGH"},
        {TLM_KIND_DSM, 0, TLM_DSM_JC_OFF, 30, ""},
        {TLM_KIND_DSM, 0, TLM_DSM_ESC_RPM, 655340, "655340"},
    };
    for (const Case &c : cases) {
        // Kind and units are both read while formatting, so they must be set before value_str() is
        // called. The value is not marked as updated, since formatting does not depend on that.
        set_kind(c.kind);
        Transmitter.telem_units = c.units;
        Telemetry.value[c.n] = c.stored;
        EXPECT_EQ(value_str(c.n), c.text)
            << "kind " << c.kind << " units " << int(c.units) << " n " << c.n;
    }

    // Thresholds are formatted without reading the record.
    set_kind(TLM_KIND_QARO);
    Transmitter.telem_units = 0;
    // The record would print as 99.9V, so the expected 4.2V can only come from the value passed
    // in.
    Telemetry.value[TLM_QARO_VOLT1] = 999;
    char buffer[TELEM_STR_SIZE];
    EXPECT_STREQ(TELEMETRY_GetValueStrByValue(buffer, TLM_QARO_VOLT1, 42), "4.2V");
}

TEST_F(TelemetryTest, StoredWordsWithAllLow15BitsSetAreNoValue) {
    // The rows sit on both sides of the rule: -1 and 0xffff7fff have all low 15 bits set and read
    // as 0, while 0x7ffe lacks one bit and is kept. Temperatures are cut to 16 bits, signed for
    // DSM: 0x12345 becomes 0x2345 and 0x8000 becomes -32768, whereas the DSM RPM 0x8000 stays
    // positive. Number 0 is no value, so the stored 77 is not returned.
    struct Case {
        int kind;
        unsigned n;
        int32_t stored, value;
    } cases[] = {
        {TLM_KIND_QARO, TLM_QARO_VOLT1, 0x7fff, 0},
        {TLM_KIND_QARO, TLM_QARO_VOLT1, -1, 0},
        {TLM_KIND_QARO, TLM_QARO_VOLT1, static_cast<int32_t>(0xffff7fff), 0},
        {TLM_KIND_QARO, TLM_QARO_VOLT1, 0x7ffe, 0x7ffe},
        {TLM_KIND_QARO, TLM_QARO_RPM1, 0x18000, 0x18000},
        {TLM_KIND_QARO, TLM_QARO_TEMP1, 255, 0},
        {TLM_KIND_QARO, TLM_QARO_TEMP1, 0x100ff, 0},  // 16-bit: still 255
        {TLM_KIND_QARO, TLM_QARO_TEMP1, 254, 254},
        {TLM_KIND_DSM, TLM_DSM_TEMP, 0x12345, 0x2345},
        {TLM_KIND_DSM, TLM_DSM_TEMP, 0x8000, -32768},
        {TLM_KIND_DSM, TLM_DSM_RPM, 0x8000, 0x8000},
        {TLM_KIND_FRSKY, 0, 77, 0},
    };
    for (const Case &c : cases) {
        set_kind(c.kind);
        Telemetry.value[c.n] = c.stored;
        EXPECT_EQ(TELEMETRY_GetValue(c.n), c.value) << "kind " << c.kind << " n " << c.n;
    }
    // GPS fields are read whole, whatever their bits.
    Telemetry.gps.latitude = 0x12347fff;
    // Like the latitude above, this has all low 15 bits set and would read as 0 if it were treated
    // as an ordinary value.
    Telemetry.gps.heading = 0xffff;
    Telemetry.gps.satcount = 200;
    EXPECT_EQ(TELEMETRY_GetValue(TLM_GPS_LATITUDE), 0x12347fff);
    EXPECT_EQ(TELEMETRY_GetValue(TLM_GPS_HEADING), 0xffff);
    EXPECT_EQ(TELEMETRY_GetValue(TLM_GPS_SATCOUNT), 200);
    // Number 66 belongs to no value and reads as 0; NamesByKind expects empty names for it.
    EXPECT_EQ(TELEMETRY_GetValue(66), 0);
}

TEST_F(TelemetryTest, GpsValues) {
    // Packed from the top: years since 2000, month, day, hour, minute and second, starting at bits
    // 26, 22, 17, 12, 6 and 0. These fields give 9:05:07 on 2024-05-17.
    constexpr uint32_t time = (24u << 26) | (5u << 22) | (17u << 17) | (9u << 12) | (5u << 6) | 7u;
    // Positions are in thousandths of an arc second: 12345678 is 12345.678 seconds, which is 3
    // degrees (10800), 25 minutes (1500) and 45.678 seconds. Altitude is in millimetres and speed
    // in millimetres per second, so 10000 is 10 m/s or 36 km/h. INT32_MIN has no positive 32-bit
    // counterpart, and INT32_MAX millimetres in feet exceed 32 bits before the decimals are split
    // off; both must still print correctly.
    struct Case {
        unsigned n;
        int32_t value;
        uint8_t units;
        const char *text;
    } cases[] = {
        {TLM_GPS_LATITUDE, -12345678, 0, "S   3\xc2\xb0 25' 45.678\""},
        {TLM_GPS_LATITUDE, 12345678, 0, "N   3\xc2\xb0 25' 45.678\""},
        {TLM_GPS_LONGITUDE, 540000000, 0, "E 150\xc2\xb0 00' 00.000\""},
        {TLM_GPS_LONGITUDE, -1, 0, "W   0\xc2\xb0 00' 00.001\""},
        {TLM_GPS_LONGITUDE, INT32_MIN, 0, "W 596\xc2\xb0 31' 23.648\""},
        {TLM_GPS_ALTITUDE, 123456, 0, " 123.456m"},
        {TLM_GPS_ALTITUDE, 123456, TELEM_UNIT_FEET, " 404.935ft"},
        {TLM_GPS_ALTITUDE, -1500, 0, "-1.500m"},
        {TLM_GPS_ALTITUDE, INT32_MAX, TELEM_UNIT_FEET, " 7043746.362ft"},
        {TLM_GPS_SPEED, 10000, 0, "36.000km/h"},
        {TLM_GPS_SPEED, 10000, TELEM_UNIT_FEET, "22.370mph"},
        {TLM_GPS_SPEED, 0, 0, "0.000km/h"},
        {TLM_GPS_HEADING, 123, 0, "12.3"},
        {TLM_GPS_SATCOUNT, 7, 0, "7"},
        {TLM_GPS_TIME, 0, 0, " 9:05:07 2024-05-17"},  // always the current time
    };
    Telemetry.gps.time = time;
    char buffer[TELEM_STR_SIZE];
    for (const Case &c : cases) {
        Transmitter.telem_units = c.units;
        EXPECT_STREQ(TELEMETRY_GetValueStrByValue(buffer, c.n, c.value), c.text) << c.n;
    }
    // The same latitude is now taken from the record instead of an argument and must give the same
    // text.
    Telemetry.gps.latitude = -12345678;
    Transmitter.telem_units = 0;
    EXPECT_EQ(value_str(TLM_GPS_LATITUDE), "S   3\xc2\xb0 25' 45.678\"");
}

TEST_F(TelemetryTest, NamesByKind) {
    // The two names can differ in more than length: DSM Volt1 is "RxV" in short form, and GPS
    // values have only a short name. Numbers past the end of a kind give empty names for QARO, but
    // a numbered name such as "FrST30" for FRSKY.
    struct Case {
        int kind;
        unsigned n;
        const char *name, *short_name;
    } cases[] = {
        {TLM_KIND_QARO, 0, "None", "None"},
        {TLM_KIND_QARO, TLM_QARO_VOLT2, "TelemV2", "Volt2"},
        {TLM_KIND_QARO, TLM_QARO_TEMP1, "TelemT1", "Temp1"},
        {TLM_KIND_QARO, TLM_QARO_RPM2, "TelemRPM2", "RPM2"},
        {TLM_KIND_QARO, 10, "", ""},
        {TLM_KIND_FRSKY, TLM_FRSKY_RSSI, "TelemRSSI", "RSSI"},
        {TLM_KIND_FRSKY, TLM_FRSKY_VOLT3, "TelemV3", "Volt3"},
        {TLM_KIND_FRSKY, TLM_FRSKY_VOLT_A, "TelemVAmp", "VoltA"},
        {TLM_KIND_FRSKY, TLM_FRSKY_TEMP2, "TelemT2", "Temp2"},
        {TLM_KIND_FRSKY, TLM_FRSKY_RPM, "TelemRPM", "RPM"},
        {TLM_KIND_FRSKY, TLM_FRSKY_CELL6, "C6", "C6"},
        {TLM_KIND_FRSKY, TLM_FRSKY_DIS, "DIS", "DIS"},
        {TLM_KIND_FRSKY, 30, "FrST30", "FrST30"},
        {TLM_KIND_DSM, TLM_DSM_FADES_R, "FadesR", "FadesR"},
        {TLM_KIND_DSM, TLM_DSM_VOLT1, "Volt1", "RxV"},
        {TLM_KIND_DSM, TLM_DSM_VOLT2, "Volt2", "Bat"},
        {TLM_KIND_DSM, TLM_DSM_ALT_MAX, "Alt.max", "Alt.max"},
        {TLM_KIND_DSM, TLM_DSM_G_Y, "g -> Y", "g -> Y"},
        {TLM_KIND_DSM, TLM_DSM_G_MIN_Z, "g min Z", "g min Z"},
        {TLM_KIND_DSM, TLM_DSM_VAR_CR6, "Var.CR6", "Var.CR6"},
        {TLM_KIND_DSM, TLM_DSM_ESC_PWR, "ESC.PWR", "ESC.PWR"},
        {TLM_KIND_DSM, TLM_GPS_LATITUDE, "", "Latitude"},
        {TLM_KIND_FRSKY, TLM_GPS_SATCOUNT, "", "SatCount"},
        {TLM_KIND_DSM, 66, "", ""},
    };
    char name[TELEM_NAME_SIZE], short_name[TELEM_NAME_SIZE];
    for (const Case &c : cases) {
        set_kind(c.kind);
        EXPECT_STREQ(TELEMETRY_Name(name, c.n), c.name) << "kind " << c.kind << " n " << c.n;
        EXPECT_STREQ(TELEMETRY_ShortName(short_name, c.n), c.short_name)
            << "kind " << c.kind << " n " << c.n;
    }
}

TEST_F(TelemetryTest, ShortNamesIdentifyEachValueOfAKind) {
    // Model files store alarm sources by short name: each must lead back to its number.
    for (int kind : {TLM_KIND_FRSKY, TLM_KIND_QARO, TLM_KIND_DSM}) {
        set_kind(kind);
        std::set<std::string> seen;
        // Starts at 1 because number 0 is "None", not a value.
        for (int n = 1; n <= TELEMETRY_GetNumTelemSrc(); n++) {
            char buffer[TELEM_NAME_SIZE];
            std::string name = TELEMETRY_ShortName(buffer, n);
            // Lower case makes names that differ only in case count as repeats. The cast to
            // unsigned char is needed because tolower() is undefined for negative values other
            // than EOF.
            for (char &ch : name) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            EXPECT_FALSE(name.empty()) << "kind " << kind << " n " << n;
            EXPECT_TRUE(seen.insert(name).second) << "kind " << kind << " repeats " << name;
        }
    }
}

TEST_F(TelemetryTest, TranslatedWordsAndUntranslatedCompounds) {
    sounds.folder().write("language/lang.de",
                          "Deutsch\n:Volt\nSpannung\n:Amps\nStrom\n:Amp\nStr\n:TelemV\nTelemU\n"
                          ":Latitude\nBreite\n:Temp\nTemperatur\n");
    // Reads the language file, so it has to follow the write above.
    CONFIG_ReadLang(1);
    // Compound names are built from translated parts: "TelemV" and "Amp" become "TelemU" and
    // "Str", giving "TelemUStr". The short name joins "Spannung" with "S" where the untranslated
    // one ends in "A". Names such as "Jc.Temp" stay whole although "Temp" alone has a translation.
    struct Case {
        int kind;
        unsigned n;
        const char *name, *short_name;
    } cases[] = {
        {TLM_KIND_FRSKY, TLM_FRSKY_VOLT_A, "TelemUStr", "SpannungS"},
        {TLM_KIND_FRSKY, TLM_FRSKY_CELL1, "C1", "C1"},
        {TLM_KIND_FRSKY, TLM_GPS_LATITUDE, "", "Breite"},
        {TLM_KIND_DSM, TLM_DSM_TEMP, "Temperatur", "Temperatur"},
        {TLM_KIND_DSM, TLM_DSM_PBOX_V1, "Pbox.V1", "Pbox.V1"},
        {TLM_KIND_DSM, TLM_DSM_JC_TEMP, "Jc.Temp", "Jc.Temp"},
    };
    char name[TELEM_NAME_SIZE], short_name[TELEM_NAME_SIZE];
    for (const Case &c : cases) {
        set_kind(c.kind);
        EXPECT_STREQ(TELEMETRY_Name(name, c.n), c.name) << c.n;
        EXPECT_STREQ(TELEMETRY_ShortName(short_name, c.n), c.short_name) << c.n;
    }
    // Model files are written with translation off.
    CONFIG_EnableLanguage(0);
    set_kind(TLM_KIND_FRSKY);
    EXPECT_STREQ(TELEMETRY_ShortName(short_name, TLM_FRSKY_VOLT_A), "VoltA");
    // Translation was on before this check, so it is switched back on instead of being left off
    // for whatever runs next.
    CONFIG_EnableLanguage(1);
}

TEST_F(TelemetryTest, AlarmRanges) {
    // Limits use the same raw scale as the values: the FRSKY altitude range of -50000 to 900000 is
    // -500 m to 9000 m. A pair of zeros is returned where there is no range, as for status codes,
    // the GPS altitude, number 0 and numbers outside the kind.
    struct Case {
        int kind;
        unsigned n;
        int32_t min, max;
    } cases[] = {
        {TLM_KIND_QARO, TLM_QARO_TEMP2, -20, 220},
        {TLM_KIND_QARO, TLM_QARO_RPM1, 120, 30600},
        {TLM_KIND_QARO, 10, 0, 0},
        {TLM_KIND_FRSKY, TLM_FRSKY_LRSSI, -200, -10},
        {TLM_KIND_FRSKY, TLM_FRSKY_VOLT2, 0, 8538},
        {TLM_KIND_FRSKY, TLM_FRSKY_ALT, -50000, 900000},
        {TLM_KIND_DSM, TLM_DSM_VAR_CR1, 0, 25},
        {TLM_KIND_DSM, TLM_DSM_VAR_CR3, 0, 100},
        {TLM_KIND_DSM, TLM_DSM_VAR_CR6, 0, 250},
        {TLM_KIND_DSM, TLM_DSM_JC_STAT, 0, 0},
        {TLM_KIND_DSM, TLM_DSM_JC_OFF, 0, 0},
        {TLM_KIND_DSM, TLM_DSM_AMPS, -762, 762},
        {TLM_KIND_DSM, TLM_GPS_ALTITUDE, 0, 0},
        {TLM_KIND_DSM, 0, 0, 0},
    };
    for (const Case &c : cases) {
        set_kind(c.kind);
        EXPECT_EQ(TELEMETRY_GetMinValue(c.n), c.min) << "kind " << c.kind << " n " << c.n;
        EXPECT_EQ(TELEMETRY_GetMaxValue(c.n), c.max) << "kind " << c.kind << " n " << c.n;
    }
}

// Updated marks age in rollovers, not by a time kept per value. The first tick uses up the initial
// rollover, so the marks are set right after one and their lifetime can be bounded.
TEST_F(TelemetryTest, UpdatedUntilTheSecondRollover) {
    ticks(1);  // first rollover
    uint32_t stored_at = CLOCK_getms();
    TELEMETRY_SetUpdated(5);
    TELEMETRY_SetUpdated(40);
    TELEMETRY_SetUpdated(TLM_GPS_TIME);
    uint32_t last_seen = 0;
    // Runs for 15 s, well past the upper bound of 10 s checked below, so the marks are sure to
    // expire within the loop.
    for (int i = 0; i < 150; i++) {
        EXPECT_FALSE(TELEMETRY_IsUpdated(6)) << "never stored";
        if (TELEMETRY_IsUpdated(5)) last_seen = CLOCK_getms();
        EXPECT_EQ(TELEMETRY_IsUpdated(5), TELEMETRY_IsUpdated(40));
        EXPECT_EQ(TELEMETRY_IsUpdated(5), TELEMETRY_IsUpdated(TLM_GPS_TIME));
        // Number 255 asks whether any value at all is updated, so here it must expire together
        // with the three stored ones.
        EXPECT_EQ(TELEMETRY_IsUpdated(5), TELEMETRY_IsUpdated(255));
        ticks(1);
    }
    EXPECT_GE(last_seen - stored_at, 5000u);
    EXPECT_LT(last_seen - stored_at, 10000u);
    EXPECT_FALSE(TELEMETRY_IsUpdated(255));

    // Numbers outside the valid range must be ignored. They must not mark themselves, nor make the
    // query for 255 true.
    for (unsigned n : {96u, 254u, 256u, 100000u}) {
        TELEMETRY_SetUpdated(n);
        EXPECT_FALSE(TELEMETRY_IsUpdated(n)) << n;
    }
    EXPECT_FALSE(TELEMETRY_IsUpdated(255));
}

// The alarm, its music and the ageing of "updated" from the first step on, wherever the clock
// stands: at the start of the suite's clock, at and above 2^31 (signed comparisons of a
// deadline of 0 fail there), and just below the wrap.
TEST_F(TelemetryTest, AlarmAndAgeingWorkAtAnyClockValue) {
    // From 0xFFFFFFFF the first advance of 100 ms wraps the clock to 99, so the very first alarm
    // step already runs after the wrap.
    for (uint32_t start : {headless::START_MS, 0x80000000u, 2626852739u, 0xFFFFFFFFu, 1000u}) {
        // Also drops the tones recorded so far, so the count below covers this start value only.
        headless::reset(start);
        Transmitter.volume = 10;
        set_kind(TLM_KIND_QARO);
        Model.telem_alarm[0] = TLM_QARO_RPM1;
        Model.telem_alarm_val[0] = 100;
        store(TLM_QARO_RPM1, 120);
        // A full round reaches slot 0 wherever the visiting order stands. It is also short enough
        // that the alarm cannot repeat yet, hence exactly one event.
        ticks(NUM_TELEM_ALARMS);  // one step visits one alarm
        EXPECT_TRUE(TELEMETRY_HasAlarm(TLM_QARO_RPM1)) << "start " << start;
        EXPECT_EQ(SoundEvents::times_of(MUSIC_TELEMALARM1).size(), 1u) << "start " << start;
        ticks(100);  // 10 s without a new value: stale, and the alarm falls silent
        EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_QARO_RPM1)) << "start " << start;
        EXPECT_FALSE(TELEMETRY_HasAlarm(TLM_QARO_RPM1)) << "start " << start;
    }
}

TEST_F(TelemetryTest, AlarmDirectionAndThreshold) {
    // The threshold is 100 in every row. "Above" is strict, so 100 is silent and 101 sounds, while
    // "at or below" includes 100 itself. Each row uses another slot, which also checks that every
    // slot plays its own event.
    struct Case {
        unsigned alarm;
        bool at_or_below;
        int32_t value;
        bool sounds;
    } cases[] = {
        {0, false, 120, true}, {1, false, 100, false}, {2, false, 101, true},
        {3, true, 120, false}, {4, true, 100, true},   {5, true, -5, true},
    };
    for (const Case &c : cases) {
        headless::reset();
        set_kind(TLM_KIND_QARO);
        Model.telem_alarm[c.alarm] = TLM_QARO_RPM1;
        Model.telem_alarm_val[c.alarm] = 100;
        // Bit n holds the direction of alarm n: a set bit means at or below, so slot 4 gives 0x10.
        // A false value shifts to 0 and leaves the alarm on "above".
        Model.telem_flags = static_cast<uint8_t>(c.at_or_below << c.alarm);
        store(TLM_QARO_RPM1, c.value);
        // 1.2 s is enough to visit the slot and far less than the 5 s a value stays updated at the
        // least.
        ticks(12);
        uint16_t event = static_cast<uint16_t>(MUSIC_TELEMALARM1 + c.alarm);
        EXPECT_EQ(TELEMETRY_HasAlarm(TLM_QARO_RPM1), c.sounds) << "alarm " << c.alarm;
        EXPECT_EQ(!SoundEvents::times_of(event).empty(), c.sounds) << "alarm " << c.alarm;
        // Equal counts mean that no event other than the expected one was played.
        EXPECT_EQ(SoundEvents::played().size(), SoundEvents::times_of(event).size());
    }
}

TEST_F(TelemetryTest, AlarmRepeatsMutesAndRearms) {
    set_kind(TLM_KIND_FRSKY);
    Model.telem_alarm[2] = TLM_FRSKY_VOLT1;
    Model.telem_alarm_val[2] = 100;
    // Stores the value again before every step, so it never goes stale and silence can only come
    // from the threshold or the mute.
    auto feed = [](int32_t value, int n) {
        for (int i = 0; i < n; i++) {
            store(TLM_FRSKY_VOLT1, value);
            ticks(1);
        }
    };
    feed(120, 70);  // 7 s
    std::vector<uint32_t> alarms = SoundEvents::times_of(MUSIC_TELEMALARM3);
    ASSERT_GE(alarms.size(), 3u);
    for (size_t i = 1; i < alarms.size(); i++) EXPECT_GE(alarms[i] - alarms[i - 1], 2000u);

    TELEMETRY_MuteAlarm();
    EXPECT_FALSE(TELEMETRY_HasAlarm(TLM_FRSKY_VOLT1));
    // Taken after the mute, so any increase from here on is a new alarm.
    size_t count = SoundEvents::times_of(MUSIC_TELEMALARM3).size();
    feed(200, 70);
    EXPECT_EQ(SoundEvents::times_of(MUSIC_TELEMALARM3).size(), count)
        << "muted at 120: silent up to 100 above that";
    // The mute was set at 120, so it holds up to 220, and 221 is the first value that sounds
    // again.
    feed(221, 20);
    EXPECT_GT(SoundEvents::times_of(MUSIC_TELEMALARM3).size(), count);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TLM_FRSKY_VOLT1));

    TELEMETRY_MuteAlarm();
    // Takes the alarm slot, not the value number. The mute just set at 221 would keep 150 silent,
    // so an alarm at 150 shows that the reset removed it.
    TELEMETRY_ResetAlarm(2);
    count = SoundEvents::times_of(MUSIC_TELEMALARM3).size();
    feed(150, 20);
    EXPECT_GT(SoundEvents::times_of(MUSIC_TELEMALARM3).size(), count) << "reset drops the mute";
}

TEST_F(TelemetryTest, AlarmOnStaleValueStaysIdle) {
    set_kind(TLM_KIND_QARO);
    Model.telem_alarm[0] = TLM_QARO_VOLT1;
    Model.telem_alarm_val[0] = 100;
    Telemetry.value[TLM_QARO_VOLT1] = 500;  // never marked as stored
    ticks(50);
    EXPECT_TRUE(SoundEvents::played().empty());

    store(TLM_QARO_VOLT1, 500);
    ticks(12);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TLM_QARO_VOLT1));
    // A value stays updated for less than 10 s, so 15 s is sure to outlast it.
    ticks(150);  // no fresh value for 15 s
    EXPECT_FALSE(TELEMETRY_HasAlarm(TLM_QARO_VOLT1));
    size_t count = SoundEvents::played().size();
    ticks(50);
    EXPECT_EQ(SoundEvents::played().size(), count);
}

TEST_F(TelemetryTest, ResetValuesConfirmsWithABeep) {
    // Differs from the fixture's 10 to show that the beep follows the setting: the tone's volume
    // is ten times as large, 70 here.
    Transmitter.volume = 7;
    TELEMETRY_ResetValues();
    ASSERT_FALSE(headless::tones().empty());
    const headless::Tone &beep = headless::tones().back();
    EXPECT_EQ(beep.frequency, 3951u);
    EXPECT_EQ(beep.volume, 70u);
    EXPECT_EQ(beep.duration_ms, 100u);
}

}  // namespace
