/*
 * Turns FrSky telemetry into stored values for both radio modules. Hub bytes and Smart Port bytes
 * each pass through their own small state machine, which removes escapes and hands a complete
 * frame to its packet function; Smart Port IDs below 0x100 are passed on to the hub function.
 * Values sent in parts, the current integration and both stream positions live in one shared
 * decoder, so one module at a time can use it, after FRSKY_TelemetryStart(). Results go to the
 * Telemetry record, while the ground level is kept in the model.
 */
#include "protocol/frsky_common.h"

#include "config/model.h"
#include "core/clock.h"
#include "core/telemetry.h"
#include "protocol/spi/identity.h"

namespace {
constexpr int NUM_CELLS = 6;
constexpr uint8_t HUB_START = 0x5E;
constexpr uint8_t HUB_ESCAPE = 0x5D;
constexpr uint8_t SPORT_START = 0x7E;
constexpr uint8_t SPORT_ESCAPE = 0x7D;
constexpr uint8_t SPORT_DATA_FRAME = 0x10;

// Values that come in parts wait here for the part that completes them.
struct HubParts {
    int16_t gps_alt;
    int16_t speed;
    int16_t lon_int;
    uint16_t lon_dec;
    int16_t lat_int;
    uint16_t lat_dec;
    uint8_t day, month, year, hour, minute;
    // One slot serves both values, so a voltage arriving between the two altitude parts displaces
    // the altitude, and the late second part is then ignored.
    uint8_t pending_id;  // 0x10 (barometric altitude) or 0x3A (voltage)
    uint16_t pending_value;
};

struct FrskyDecoder {
    HubParts hub;
    // Once set, this stays set until the next FRSKY_TelemetryStart().
    bool high_precision;  // the altimeter sends decimals above 9
    // An index, not a count: 3 means that four cells take part in the minimum.
    uint8_t highest_cell;
    bool discharge_started;
    uint32_t discharge_time;
    // Kept undivided in tenths of an ampere times ms, so that short intervals worth less than 1
    // mAh are not rounded away.
    uint64_t discharge_dAms;
    uint32_t sport_date;  // the last Smart Port date word

    // Hub stream.
    uint8_t hub_state;
    bool hub_escape;
    uint8_t hub_id;
    uint8_t hub_low;
    uint8_t hub_high;

    // Smart Port stream.
    bool sport_in_frame;
    bool sport_escape;
    uint8_t sport_count;
    uint8_t sport_buffer[FRSKY_SPORT_PACKET_SIZE];
};
FrskyDecoder frsky;

// Reinterprets the bits, so sums and differences can be formed in unsigned arithmetic, where
// wrapping is defined, and then read as signed.
int32_t as_int(uint32_t v) { return static_cast<int32_t>(v); }

// Cells 0..5; the sum of all cells follows each change.
void update_cell(unsigned cell, int32_t voltage) {
    if (cell >= NUM_CELLS) return;  // a 4-bit field names cells the record does not have
    int32_t *value = &Telemetry.value[TLM_FRSKY_CELL1 + cell];
    // Worked out before the cell is overwritten, because the old voltage must leave the sum: with
    // a sum of 1200, a cell going from 400 to 390 gives 1200 + 390 - 400 = 1190.
    int32_t all = as_int(static_cast<uint32_t>(Telemetry.value[TLM_FRSKY_ALL_CELL]) +
                         static_cast<uint32_t>(voltage) - static_cast<uint32_t>(*value));
    FRSKY_SetTelemetry(TLM_FRSKY_CELL1 + cell, voltage);
    FRSKY_SetTelemetry(TLM_FRSKY_ALL_CELL, all);
}

// Searches the first `count` cells as they are stored now, so the result can rise again. A count
// of 0 changes nothing, and one above 6 is cut to the cells that exist.
void update_min_cell(unsigned count) {
    if (count > NUM_CELLS) count = NUM_CELLS;
    if (count == 0) return;
    int32_t lowest = Telemetry.value[TLM_FRSKY_CELL1];
    for (unsigned i = 1; i < count; i++)
        if (Telemetry.value[TLM_FRSKY_CELL1 + i] < lowest)
            lowest = Telemetry.value[TLM_FRSKY_CELL1 + i];
    FRSKY_SetTelemetry(TLM_FRSKY_MIN_CELL, lowest);
}

// Current in tenths of an ampere; the first value only starts the integration.
void add_current(uint32_t current) {
    uint32_t now = CLOCK_getms();
    // The new current is taken to have flowed since the previous value: 100 (10 A) after 200 ms
    // adds 20000. The unsigned difference stays right when the millisecond clock wraps.
    if (frsky.discharge_started)
        frsky.discharge_dAms += static_cast<uint64_t>(current) * (now - frsky.discharge_time);
    frsky.discharge_started = true;
    frsky.discharge_time = now;
    // 36000 units are 1 mAh: 10 A for an hour is 100 * 3600000 / 36000 = 10000 mAh.
    uint64_t capacity = frsky.discharge_dAms / 36000;
    FRSKY_SetTelemetry(TLM_FRSKY_DIS,
                       capacity > INT32_MAX ? INT32_MAX : as_int(uint32_t(capacity)));
}

// Altitude relative to the ground level, which the first altitude sets.
void set_altitude(int32_t altitude) {
    // A ground level of 0 means that none has been set. A negative altitude is stored as its
    // unsigned bit pattern, and the modular subtraction below still comes out right: ground -150
    // and altitude 50 give 200.
    if (Model.ground_level == 0) Model.ground_level = static_cast<uint32_t>(altitude);
    FRSKY_SetTelemetry(TLM_FRSKY_ALT, as_int(static_cast<uint32_t>(altitude) - Model.ground_level));
}

// Degrees × 100 + minutes, and ten-thousandths of a minute, to milliseconds of arc.
int32_t hub_coordinate(int16_t integer, uint16_t decimal) {
    int32_t degrees = integer / 100;
    int32_t minutes = integer - degrees * 100;
    // A minute is 60000 ms of arc and a ten-thousandth of it 6 ms: 4530 with 5000 is 45° 30.5', or
    // 2730 * 60000 + 30000 = 163830000.
    return (degrees * 60 + minutes) * 60000 + decimal * 6;
}

// 1.32 × the byte, as the receiver's divider scales its analogue inputs.
int32_t analog_132(uint32_t byte) {
    // The factor is 1.32 × 2^35 rounded slightly up, so that exact products do not fall one short:
    // 100 gives 132. The largest byte gives 336, which the mask leaves whole.
    return static_cast<int32_t>((byte * 45354854655ull >> 35) & 0x1FF);
}

// The low 30 bits are ten-thousandths of a minute, bit 30 is the sign and bit 31 selects
// longitude. 27305000 splits into 45 degrees, 30 minutes and 5000, and gives 163830000 ms, the
// same unit as hub_coordinate().
void sport_gps(uint32_t value) {
    uint32_t c = value & 0x3FFFFFFF;
    uint64_t d = (c / 600000) * 100ull + (c / 10000) % 60;
    uint64_t ms = ((d % 100) + (d / 100) * 60) * 60000 + (c % 10000) * 6ull;
    int32_t coordinate = as_int(static_cast<uint32_t>(ms));
    if (value & 0x40000000) coordinate = as_int(0u - static_cast<uint32_t>(coordinate));
    if (value & 0x80000000) {
        Telemetry.gps.longitude = coordinate;
        TELEMETRY_SetUpdated(TLM_GPS_LONGITUDE);
    } else {
        Telemetry.gps.latitude = coordinate;
        TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
    }
}

void sport_date_time(uint32_t value) {
    // A non-zero low byte marks a date word, which is only kept; the time word that follows has 0
    // there and publishes both together.
    if (value & 0xFF) {
        frsky.sport_date = value;
        return;
    }
    uint32_t date = frsky.sport_date;
    Telemetry.gps.time =
        TELEMETRY_PackGpsTime(date >> 24, (date >> 16) & 0x0F, (date >> 8) & 0x1F,
                              (value >> 24) & 0x1F, (value >> 16) & 0x3F, (value >> 8) & 0x3F);
    TELEMETRY_SetUpdated(TLM_GPS_TIME);
}
}  // namespace

uint32_t FRSKY_TxId() {
    return ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, Model.fixed_id, 1);
}

void FRSKY_SetTelemetry(unsigned n, int32_t value) { TELEMETRY_SetValue(n, value); }

// Clears the whole decoder, including the capacity and the highest cell seen. Values already
// stored and the model's ground level remain.
void FRSKY_TelemetryStart() { frsky = FrskyDecoder{}; }

// Leaves the streams and the time of the last current value alone, so decoding goes on and the
// next current counts from that time. The minimum cell is written directly, without marking it as
// updated.
void FRSKY_TelemetryReset() {
    Model.ground_level = 0;
    frsky.discharge_dAms = 0;
    Telemetry.value[TLM_FRSKY_MIN_CELL] = TELEMETRY_GetMaxValue(TLM_FRSKY_MIN_CELL);
}

uint64_t FRSKY_DischargeDAms() { return frsky.discharge_dAms; }

// Parts are only stored; the ID that completes a value publishes it with the parts that arrived
// last. Parts are not cleared afterwards, so a repeated completing ID uses them again.
void FRSKY_ProcessHubPacket(uint8_t id, uint16_t value) {
    HubParts &h = frsky.hub;
    int16_t sval = static_cast<int16_t>(value);
    switch (id) {
        case 0x01: h.gps_alt = sval; break;
        case 0x09:
            Telemetry.gps.altitude = (h.gps_alt * 100 + value) * 10;
            TELEMETRY_SetUpdated(TLM_GPS_ALTITUDE);
            break;
        case 0x02: FRSKY_SetTelemetry(TLM_FRSKY_TEMP1, sval); break;
        case 0x03: FRSKY_SetTelemetry(TLM_FRSKY_RPM, value); break;
        case 0x04: FRSKY_SetTelemetry(TLM_FRSKY_FUEL, value); break;
        case 0x05: FRSKY_SetTelemetry(TLM_FRSKY_TEMP2, sval); break;
        case 0x06: {
            // The low byte holds the cell number and the top four bits of the voltage, the high
            // byte the remaining eight: 0x3418 is cell 1 with 0x834 = 2100, and 2100 / 5 = 420.
            unsigned cell = (value >> 4) & 0x0F;
            update_cell(cell, (((value & 0x0F) << 8) | (value >> 8)) / 5);
            if (cell < NUM_CELLS && cell > frsky.highest_cell)
                frsky.highest_cell = static_cast<uint8_t>(cell);
            update_min_cell(frsky.highest_cell + 1u);
            break;
        }
        case 0x10:
        case 0x3A:
            h.pending_id = id;
            h.pending_value = value;
            break;
        case 0x21: {
            if (h.pending_id != 0x10) break;
            if (value > 9) frsky.high_precision = true;
            int32_t decimal = frsky.high_precision ? value : value / 100;
            int32_t integer = static_cast<int16_t>(h.pending_value);
            // The decimals move the value away from zero: with high precision, -5 and 25 give
            // -525, not -475.
            set_altitude(integer < 0 ? integer * 100 - decimal : integer * 100 + decimal);
            break;
        }
        case 0x11: h.speed = sval; break;
        case 0x19:
            // Hundredths of a knot to mm/s: 10 and 50 give 1050 * 5556 / 1080 = 5401. The product
            // can exceed 32 bits, hence int64_t.
            Telemetry.gps.velocity =
                static_cast<int32_t>((h.speed * 100 + value) * int64_t{5556} / 1080);
            TELEMETRY_SetUpdated(TLM_GPS_SPEED);
            break;
        case 0x12: h.lon_int = sval; break;
        case 0x1A: h.lon_dec = value; break;
        case 0x22: {
            int32_t v = hub_coordinate(h.lon_int, h.lon_dec);
            Telemetry.gps.longitude = value == 'W' ? -v : v;
            TELEMETRY_SetUpdated(TLM_GPS_LONGITUDE);
            break;
        }
        case 0x13: h.lat_int = sval; break;
        case 0x1B: h.lat_dec = value; break;
        case 0x23: {
            int32_t v = hub_coordinate(h.lat_int, h.lat_dec);
            Telemetry.gps.latitude = value == 'S' ? -v : v;
            TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
            break;
        }
        case 0x15:
            h.day = value & 0x1F;
            h.month = (value >> 8) & 0x0F;
            break;
        case 0x16: h.year = static_cast<uint8_t>(value); break;
        case 0x17:
            h.hour = value & 0x1F;
            h.minute = (value >> 8) & 0x3F;
            break;
        case 0x18:
            Telemetry.gps.time =
                TELEMETRY_PackGpsTime(h.year, h.month, h.day, h.hour, h.minute, value & 0x3F);
            TELEMETRY_SetUpdated(TLM_GPS_TIME);
            break;
        case 0x28:
            FRSKY_SetTelemetry(TLM_FRSKY_AMPS, value);
            add_current(value);
            break;
        case 0x30: FRSKY_SetTelemetry(TLM_FRSKY_VSI, sval); break;
        case 0x39:
            // Two encodings end in one scale: 120 becomes 1200, and 3200 becomes 1200 as well.
            FRSKY_SetTelemetry(TLM_FRSKY_VOLT3, value > 1999 ? value - 2000 : value * 10);
            break;
        case 0x3B:
            if (h.pending_id != 0x3A) break;
            // 12 and 5 give (252000 + 10500) / 110 = 2386. Even two full 16-bit words stay within
            // the unsigned 32-bit sum.
            FRSKY_SetTelemetry(
                TLM_FRSKY_VOLT_A,
                static_cast<int32_t>((h.pending_value * 21000u + value * 2100u) / 110));
            break;
        default: break;  // not a hub value, or one this system does not show
    }
}

// Drops only the frame being read; value parts that already arrived keep waiting in frsky.hub.
void FRSKY_HubStreamRestart() {
    frsky.hub_state = 0;
    frsky.hub_escape = false;
}

// hub_state counts through a frame: 0 waits for 5E, 1 takes the ID, 2 the low byte, 3 the high
// byte and 4 waits for the closing 5E. The bytes 5E 02 1A 00 5E report ID 0x02 with the value 26.
void FRSKY_ParseHubByte(uint8_t byte) {
    if (byte == HUB_START) {
        if (frsky.hub_state == 4)
            FRSKY_ProcessHubPacket(frsky.hub_id,
                                   static_cast<uint16_t>(frsky.hub_high << 8 | frsky.hub_low));
        // The closing 5E of one frame opens the next; in any other place it restarts the frame.
        frsky.hub_state = 1;
        frsky.hub_escape = false;
        return;
    }
    if (frsky.hub_state == 0) return;
    if (byte == HUB_ESCAPE && !frsky.hub_escape) {
        frsky.hub_escape = true;
        return;
    }
    if (frsky.hub_escape) {
        // Start and escape values inside a frame travel changed: 5D 3E stands for 5E, and 5D 3D
        // for 5D.
        byte ^= 0x60;
        frsky.hub_escape = false;
    }
    switch (frsky.hub_state) {
        case 1:
            if (byte >= 64) {
                frsky.hub_state = 0;
            } else {
                frsky.hub_id = byte;
                frsky.hub_state = 2;
            }
            break;
        case 2:
            frsky.hub_low = byte;
            frsky.hub_state = 3;
            break;
        case 3:
            frsky.hub_high = byte;
            frsky.hub_state = 4;
            break;
        default: frsky.hub_state = 0; break;  // no closing 5E
    }
}

void FRSKY_ProcessSportPacket(const uint8_t *p, int32_t ad2gain) {
    if (p[1] != SPORT_DATA_FRAME) return;
    uint16_t id = static_cast<uint16_t>(p[2] | p[3] << 8);
    uint32_t value = static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 |
                     static_cast<uint32_t>(p[6]) << 16 | static_cast<uint32_t>(p[7]) << 24;
    int32_t svalue = as_int(value);
    // Low IDs carry hub values, of which only the low 16 bits are used.
    if (id < 0x100) {
        FRSKY_ProcessHubPacket(static_cast<uint8_t>(id), static_cast<uint16_t>(value));
        return;
    }
    uint32_t byte = value & 0xFF;
    switch (id) {
        case 0xF102: FRSKY_SetTelemetry(TLM_FRSKY_VOLT3, analog_132(byte)); return;
        case 0xF103:
            FRSKY_SetTelemetry(TLM_FRSKY_VOLT2,
                               static_cast<int32_t>(int64_t{132} * byte * ad2gain / 10000));
            return;
        case 0xF104: FRSKY_SetTelemetry(TLM_FRSKY_VOLT_A, analog_132(byte)); return;
        default: break;
    }
    // The low four bits of an ID are ignored here, so 0x0100..0x010F all count as altitude. The
    // exact IDs above had to be tested first.
    switch (id & 0xFFF0) {
        case 0x0100: set_altitude(svalue); break;
        case 0x0110: FRSKY_SetTelemetry(TLM_FRSKY_VSI, svalue); break;
        case 0x0200:
            FRSKY_SetTelemetry(TLM_FRSKY_AMPS, svalue);
            add_current(value);
            break;
        case 0x0210: FRSKY_SetTelemetry(TLM_FRSKY_VOLT_A, svalue); break;
        case 0x0300: {
            unsigned first = value & 0x0F;
            unsigned count = (value >> 4) & 0x0F;
            // Bits 0..3 name the first cell, bits 4..7 the number of cells, and two 12-bit
            // voltages follow; the divisors shift and divide by 5 in one step. 0x7D083420 is cell
            // 0 of 2 with 2100 / 5 = 420, and cell 1 with 2000 / 5 = 400.
            update_cell(first, static_cast<int32_t>((value & 0xFFFFF) / 1280));
            // With an odd number of cells the last word has no second voltage: first 2 of 3 cells
            // stops here.
            if (first + 1 < count) update_cell(first + 1, static_cast<int32_t>(value / 0x500000));
            update_min_cell(count);
            break;
        }
        case 0x0400: FRSKY_SetTelemetry(TLM_FRSKY_TEMP1, svalue); break;
        case 0x0410: FRSKY_SetTelemetry(TLM_FRSKY_TEMP2, svalue); break;
        case 0x0500: FRSKY_SetTelemetry(TLM_FRSKY_RPM, svalue); break;
        case 0x0600: FRSKY_SetTelemetry(TLM_FRSKY_FUEL, svalue); break;
        case 0x0800: sport_gps(value); break;
        case 0x0820:
            Telemetry.gps.altitude = as_int(value * 10u);
            TELEMETRY_SetUpdated(TLM_GPS_ALTITUDE);
            break;
        case 0x0830:
            // Thousandths of a knot to mm/s: 10500 gives 5401, as the hub's 10 and 50 do.
            Telemetry.gps.velocity = static_cast<int32_t>(int64_t{svalue} * 5556 / 10800);
            TELEMETRY_SetUpdated(TLM_GPS_SPEED);
            break;
        case 0x0850: sport_date_time(value); break;
        default: break;
    }
}

void FRSKY_SportStreamRestart() {
    frsky.sport_in_frame = false;
    frsky.sport_escape = false;
    frsky.sport_count = 0;
}

// Collects eight unescaped bytes after a 7E, hands them on and leaves the frame, so further bytes
// are ignored until the next 7E. That also keeps sport_count from running past the buffer. An
// escaped 7E arrives as 7D 5E.
void FRSKY_ParseSportByte(uint8_t byte, int32_t ad2gain) {
    if (byte == SPORT_START) {
        frsky.sport_in_frame = true;
        frsky.sport_escape = false;
        frsky.sport_count = 0;
        return;
    }
    if (!frsky.sport_in_frame) return;
    if (byte == SPORT_ESCAPE) {
        frsky.sport_escape = true;
        return;
    }
    if (frsky.sport_escape) {
        byte ^= 0x20;
        frsky.sport_escape = false;
    }
    frsky.sport_buffer[frsky.sport_count++] = byte;
    if (frsky.sport_count == FRSKY_SPORT_PACKET_SIZE) {
        FRSKY_ProcessSportPacket(frsky.sport_buffer, ad2gain);
        FRSKY_SportStreamRestart();
    }
}
