#pragma once
// The data logger: while the model's enable switch is on, one record of the selected values
// every `datalog_rate` interval into the pre-allocated file "datalog.bin", which is never
// created or grown. The file is a run of blocks, each an 18-byte header (3, 10, the rate index,
// the 15-byte selection) and records (0xFF, then the selected values, least significant byte
// first); the first 0 where a block or record would start ends the data.
#include <cstdint>

// Loggable values, by number.
enum DatalogSource : unsigned {
    DLOG_TIMER1 = 0,                     // 4 timers, 16-bit seconds
    DLOG_TELEMETRY = 4,                  // telemetry values 1..58, low 16 bits
    DLOG_INPUTS = 62,                    // sources 1..54, 8-bit percent
    DLOG_GPS_COORDS = DLOG_INPUTS + 54,  // latitude and longitude, 32 bits each
    DLOG_GPS_ALTITUDE,                   // 32 bits
    DLOG_GPS_SPEED,                      // 32 bits
    DLOG_GPS_TIME,                       // 32 bits
    DLOG_LAST,
};

enum DatalogRate : unsigned {
    DLOG_RATE_1SEC,
    DLOG_RATE_5SEC,
    DLOG_RATE_10SEC,
    DLOG_RATE_30SEC,
    DLOG_RATE_60SEC,
    DLOG_RATE_LAST,
};

constexpr int DATALOG_HEADER_SIZE = 18;
constexpr int DATALOG_NAME_SIZE = 32;  // buffer that DATALOG_Source fits

// Names of the rates as stored in model files.
extern const char *const DATALOG_RATE_VAL[DLOG_RATE_LAST];

void DATALOG_Init();           // at start-up: opens the file if it exists, finds the end of data
void DATALOG_Update();         // on every user-interface tick: a record when due
void DATALOG_UpdateState();    // after a page changed the selection: a header, a record in 4 s
void DATALOG_Reset();          // empties the file in place and starts over at its beginning
unsigned DATALOG_Remaining();  // bytes left in the file, 0 when logging is off

// Bytes of one record's values for a 15-byte selection (null: every value), without the 0xFF.
unsigned DATALOG_GetSize(const uint8_t *selection);
char *DATALOG_Source(char *buffer, unsigned n);  // "" past the last value
const char *DATALOG_RateString(unsigned index);  // "" for an unknown index
void DATALOG_ApplyMask(unsigned n, int on);      // one bit of the model's selection

void DATALOG_ResetState();  // closes the file: logging off until the next DATALOG_Init
