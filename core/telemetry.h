#pragma once
// Telemetry from the model: the record that protocols fill from their periodic callback, the
// three kinds of value lists with their names, units and text formats, the tracking of fresh
// values, and the model's six telemetry alarms.
#include <cstdint>

enum TelemetryKind {
    TLM_KIND_FRSKY = 0,
    TLM_KIND_QARO = 1,
    TLM_KIND_DSM = 2,
};

constexpr int TELEM_NUM_VALUES = 58;  // kind-specific value numbers 1..58
constexpr int TELEM_NUM_UPDATED_WORDS = 3;

enum TelemetryQaro {
    TLM_QARO_VOLT1 = 1,
    TLM_QARO_VOLT2,
    TLM_QARO_VOLT3,
    TLM_QARO_TEMP1,
    TLM_QARO_TEMP2,
    TLM_QARO_TEMP3,
    TLM_QARO_TEMP4,
    TLM_QARO_RPM1,
    TLM_QARO_RPM2,
    TLM_QARO_LAST = TLM_QARO_RPM2,
};

enum TelemetryFrsky {
    TLM_FRSKY_RSSI = 1,
    TLM_FRSKY_VOLT1,
    TLM_FRSKY_VOLT2,
    TLM_FRSKY_VOLT3,
    TLM_FRSKY_LQI,
    TLM_FRSKY_LRSSI,
    TLM_FRSKY_VOLT_A,
    TLM_FRSKY_TEMP1,
    TLM_FRSKY_TEMP2,
    TLM_FRSKY_RPM,
    TLM_FRSKY_MIN_CELL,
    TLM_FRSKY_ALL_CELL,
    TLM_FRSKY_CELL1,
    TLM_FRSKY_CELL2,
    TLM_FRSKY_CELL3,
    TLM_FRSKY_CELL4,
    TLM_FRSKY_CELL5,
    TLM_FRSKY_CELL6,
    TLM_FRSKY_FUEL,
    TLM_FRSKY_AMPS,
    TLM_FRSKY_ALT,
    TLM_FRSKY_VSI,
    TLM_FRSKY_DIS,
    TLM_FRSKY_LAST = TLM_FRSKY_DIS,
};

enum TelemetryDsm {
    TLM_DSM_FADES_A = 1,
    TLM_DSM_FADES_B,
    TLM_DSM_FADES_L,
    TLM_DSM_FADES_R,
    TLM_DSM_LOSS,
    TLM_DSM_HOLDS,
    TLM_DSM_VOLT1,
    TLM_DSM_VOLT2,
    TLM_DSM_RPM,
    TLM_DSM_TEMP,
    TLM_DSM_AMPS,
    TLM_DSM_PBOX_V1,
    TLM_DSM_PBOX_V2,
    TLM_DSM_PBOX_C1,
    TLM_DSM_PBOX_C2,
    TLM_DSM_PBOX_AV1,
    TLM_DSM_PBOX_AV2,
    TLM_DSM_PBOX_AC1,
    TLM_DSM_PBOX_AC2,
    TLM_DSM_AIRSPD,
    TLM_DSM_ALT,
    TLM_DSM_ALT_MAX,
    TLM_DSM_G_X,
    TLM_DSM_G_Y,
    TLM_DSM_G_Z,
    TLM_DSM_G_MAX_X,
    TLM_DSM_G_MAX_Y,
    TLM_DSM_G_MAX_Z,
    TLM_DSM_G_MIN_Z,
    TLM_DSM_JC_STAT,
    TLM_DSM_JC_THR,
    TLM_DSM_JC_V1,
    TLM_DSM_JC_V2,
    TLM_DSM_JC_RPM,
    TLM_DSM_JC_TEMP,
    TLM_DSM_JC_OFF,
    TLM_DSM_RXCAP_A,
    TLM_DSM_RXCAP_C,
    TLM_DSM_RXCAP_V,
    TLM_DSM_BTCAP_A,
    TLM_DSM_BTCAP_C,
    TLM_DSM_BTCAP_T,
    TLM_DSM_VAR_ALT,
    TLM_DSM_VAR_CR1,
    TLM_DSM_VAR_CR2,
    TLM_DSM_VAR_CR3,
    TLM_DSM_VAR_CR4,
    TLM_DSM_VAR_CR5,
    TLM_DSM_VAR_CR6,
    TLM_DSM_ESC_A1,
    TLM_DSM_ESC_A2,
    TLM_DSM_ESC_V1,
    TLM_DSM_ESC_V2,
    TLM_DSM_ESC_T1,
    TLM_DSM_ESC_T2,
    TLM_DSM_ESC_RPM,
    TLM_DSM_ESC_THR,
    TLM_DSM_ESC_PWR,
    TLM_DSM_LAST = TLM_DSM_ESC_PWR,
};

// GPS values, the same in every kind.
enum TelemetryGps {
    TLM_GPS_LATITUDE = 59,
    TLM_GPS_LONGITUDE,
    TLM_GPS_ALTITUDE,
    TLM_GPS_SPEED,
    TLM_GPS_TIME,
    TLM_GPS_HEADING,
    TLM_GPS_SATCOUNT,
    TLM_GPS_LAST = TLM_GPS_SATCOUNT,
};

struct TelemetryGpsData {
    int32_t latitude;   // 1/3600000 degree, positive north
    int32_t longitude;  // 1/3600000 degree, positive east
    int32_t altitude;   // mm
    int32_t velocity;   // mm/s
    // Bits 31..26 year - 2000, 25..22 month, 21..17 day, 16..12 hour, 11..6 minute, 5..0 second.
    uint32_t time;
    uint16_t heading;  // tenths of a degree
    uint8_t satcount;
};

constexpr uint16_t TELEM_FLAG_DSM = 0x01;
constexpr uint16_t TELEM_FLAG_FRSKY = 0x02;

struct TelemetryRecord {
    TelemetryGpsData gps;
    int32_t value[TELEM_NUM_VALUES + 1];        // by value number of the current kind; [0] unused
    uint16_t kind_flags;                        // TELEM_FLAG_DSM, TELEM_FLAG_FRSKY; neither: QARO
    uint32_t updated[TELEM_NUM_UPDATED_WORDS];  // bit n: value n stored since the last rollover
};

// Written by the protocol's periodic callback, read by the main loop; every value is one word.
extern TelemetryRecord Telemetry;

// Buffers for value texts and for names.
constexpr int TELEM_STR_SIZE = 40;
constexpr int TELEM_NAME_SIZE = 32;

// For protocols.
void TELEMETRY_SetUpdated(unsigned n);
// Stores value n (1..58 of the current kind) and marks it updated; other numbers are ignored.
void TELEMETRY_SetValue(unsigned n, int32_t value);
void TELEMETRY_SetType(int kind);  // after the record was cleared
// The packed gps.time word: year - 2000 in bits 31..26, then month, day, hour, minute, second;
// each field keeps only the bits of its place.
constexpr uint32_t TELEMETRY_PackGpsTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                         uint32_t minute, uint32_t second) {
    return (year & 0x3F) << 26 | (month & 0x0F) << 22 | (day & 0x1F) << 17 | (hour & 0x1F) << 12 |
           (minute & 0x3F) << 6 | (second & 0x3F);
}

// For readers.
int TELEMETRY_Type();
int TELEMETRY_GetNumTelemSrc();
// Value n (1..58 of the kind, 59..65 GPS); a kind value whose low 15 bits are all ones means
// "no value" and reads as 0.
int32_t TELEMETRY_GetValue(unsigned n);
int TELEMETRY_IsUpdated(unsigned n);  // n = 255: whether anything was updated
char *TELEMETRY_GetValueStr(char *buffer, unsigned n);
// A given value of value number n in its format; the GPS time always shows the current time.
char *TELEMETRY_GetValueStrByValue(char *buffer, unsigned n, int32_t value);
char *TELEMETRY_Name(char *buffer, unsigned n);       // long name; "" for GPS values
char *TELEMETRY_ShortName(char *buffer, unsigned n);  // as stored in model files
int32_t TELEMETRY_GetMinValue(unsigned n);
int32_t TELEMETRY_GetMaxValue(unsigned n);  // 0: cannot be watched by an alarm

// Alarms of the model (Model.telem_alarm, telem_alarm_val, telem_flags).
void TELEMETRY_Alarm();  // one step on every user-interface tick; also ages the updated bits
void TELEMETRY_MuteAlarm();
void TELEMETRY_ResetAlarm(unsigned alarm);
int TELEMETRY_HasAlarm(unsigned n);  // the first alarm watching value n is sounding
void TELEMETRY_ResetValues();        // protocol's accumulated values, with a confirming beep

void TELEMETRY_ResetState();  // record and alarm state cleared
