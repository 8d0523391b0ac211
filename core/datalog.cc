#include "core/datalog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "core/timer.h"

const char *const DATALOG_RATE_VAL[DLOG_RATE_LAST] = {
    "1 sec", "5 sec", "10 sec", "30 sec", "60 sec",
};

namespace {

constexpr const char *FILENAME = "datalog.bin";
constexpr uint8_t HEADER_MARK = 3;
constexpr uint8_t HEADER_VERSION = 10;
constexpr uint8_t RECORD_MARK = 0xFF;
constexpr uint32_t UPDATE_DELAY_MS = 4000;
constexpr size_t SCAN_BLOCK = 4096;  // bytes read at a time by the start-up walk
constexpr unsigned MAX_RECORD = 1 + 2 * DLOG_INPUTS + (DLOG_GPS_COORDS - DLOG_INPUTS) + 8 + 3 * 4;

constexpr uint32_t sample_rate[DLOG_RATE_LAST] = {1000, 5000, 10000, 30000, 60000};

constexpr const char *gps_names[DLOG_LAST - DLOG_GPS_COORDS] = {
    "GPS Coords",
    "GPS Alt.",
    "GPS Speed",
    "GPS Time",
};

FILE *fh;       // null: logging off
long dlog_pos;  // where the next header or record goes
long dlog_size;
uint32_t next_update;
bool need_header_update;
unsigned data_size;
// Selection and rate of the header that the records being written belong to.
uint8_t header_selection[NUM_DATALOG_BYTES];
uint8_t header_rate;

unsigned value_width(unsigned n) {
    if (n < DLOG_INPUTS) return 2;
    if (n < DLOG_GPS_COORDS) return 1;
    if (n == DLOG_GPS_COORDS) return 8;
    return n < DLOG_LAST ? 4 : 0;
}

bool selected(const uint8_t *selection, unsigned n) { return selection[n / 8] & (1u << (n % 8)); }

uint8_t *put_le(uint8_t *out, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; i++) *out++ = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

uint8_t *put_value(uint8_t *out, unsigned n) {
    if (n < DLOG_TELEMETRY) {
        return put_le(out, static_cast<uint32_t>(TIMER_GetValue(n - DLOG_TIMER1) / 1000), 2);
    }
    if (n < DLOG_INPUTS) {
        return put_le(out, static_cast<uint32_t>(TELEMETRY_GetValue(n - DLOG_TELEMETRY + 1)), 2);
    }
    if (n < DLOG_GPS_COORDS) {
        int32_t percent = MIXER_GetSourceVal(n - DLOG_INPUTS + 1, 20) / 100;
        if (percent < -128) percent = -128;
        if (percent > 127) percent = 127;
        return put_le(out, static_cast<uint32_t>(percent), 1);
    }
    switch (n) {
        case DLOG_GPS_COORDS:
            out = put_le(out, static_cast<uint32_t>(Telemetry.gps.latitude), 4);
            return put_le(out, static_cast<uint32_t>(Telemetry.gps.longitude), 4);
        case DLOG_GPS_ALTITUDE:
            return put_le(out, static_cast<uint32_t>(Telemetry.gps.altitude), 4);
        case DLOG_GPS_SPEED: return put_le(out, static_cast<uint32_t>(Telemetry.gps.velocity), 4);
        default: return put_le(out, Telemetry.gps.time, 4);
    }
}

uint32_t interval() {
    unsigned rate = Model.datalog_rate < DLOG_RATE_LAST ? Model.datalog_rate : DLOG_RATE_LAST - 1;
    return sample_rate[rate];
}

// Walks the headers and records from the start of the file to the first 0 where a header or a
// record would begin. Whatever the bytes are, the result lies within the file. The file is
// unbuffered for the writes: the walk reads it in blocks of its own, so that a large log costs
// one read per block rather than a seek and a read per record.
long find_fpos(FILE *file, long size) {
    uint8_t buffer[SCAN_BLOCK];
    long buffer_start = 0;
    long buffer_end = 0;  // buffer holds the file's bytes buffer_start .. buffer_end - 1
    long offset = 0;
    long record_length = 1;  // a record before any header
    while (offset < size) {
        // A whole header's worth from `offset`, unless the file ends before that.
        if (offset < buffer_start || offset >= buffer_end ||
            (offset + DATALOG_HEADER_SIZE > buffer_end && buffer_end < size)) {
            if (std::fseek(file, offset, SEEK_SET) != 0) return size;
            size_t got = std::fread(buffer, 1, sizeof buffer, file);
            if (got == 0) return size;
            buffer_start = offset;
            buffer_end = offset + static_cast<long>(got);
        }
        const uint8_t *at = buffer + (offset - buffer_start);
        if (at[0] == 0) return offset;
        if (at[0] == RECORD_MARK) {
            offset += record_length;
        } else {
            // A header cut short by the end of the file still fills the file.
            uint8_t header[DATALOG_HEADER_SIZE] = {};
            long have = buffer_end - offset;
            std::memcpy(
                header, at,
                static_cast<size_t>(have < DATALOG_HEADER_SIZE ? have : DATALOG_HEADER_SIZE));
            offset += DATALOG_HEADER_SIZE;
            record_length = 1 + DATALOG_GetSize(header + 3);
        }
    }
    return size;
}

bool write_bytes(const uint8_t *data, size_t length) {
    if (std::fseek(fh, dlog_pos, SEEK_SET) != 0) return false;
    size_t written = std::fwrite(data, 1, length, fh);
    long pos = std::ftell(fh);
    dlog_pos = pos < 0 ? dlog_size : pos;
    return written == length;
}

}  // namespace

void DATALOG_Init() {
    DATALOG_ResetState();
    FILE *file = std::fopen(FILENAME, "r+b");
    if (!file) return;
    struct stat st;
    // Only a plain file: a device or pipe under that name would block or never end.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    fh = file;
    dlog_size = static_cast<long>(st.st_size);
    dlog_pos = find_fpos(fh, dlog_size);
    std::fseek(fh, dlog_pos, SEEK_SET);
    data_size = DATALOG_GetSize(Model.datalog_source);
    next_update = CLOCK_getms();
    need_header_update = true;
}

void DATALOG_Update() {
    if (!fh || !MIXER_SourceAsBoolean(Model.datalog_enable)) return;
    // A selection or rate that changed without the page telling (another model loaded) still
    // gets its own header: records must match the header before them.
    if (!need_header_update &&
        (std::memcmp(header_selection, Model.datalog_source, NUM_DATALOG_BYTES) != 0 ||
         header_rate != Model.datalog_rate)) {
        data_size = DATALOG_GetSize(Model.datalog_source);
        need_header_update = true;
    }
    long needed = 1 + static_cast<long>(data_size) + (need_header_update ? DATALOG_HEADER_SIZE : 0);
    if (dlog_size - dlog_pos < needed) return;
    uint32_t now = CLOCK_getms();
    if (!CLOCK_Reached(now, next_update)) return;

    uint8_t buffer[DATALOG_HEADER_SIZE + MAX_RECORD];
    uint8_t *out = buffer;
    if (need_header_update) {
        *out++ = HEADER_MARK;
        *out++ = HEADER_VERSION;
        *out++ = Model.datalog_rate;
        std::memcpy(out, Model.datalog_source, NUM_DATALOG_BYTES);
        out += NUM_DATALOG_BYTES;
        std::memcpy(header_selection, Model.datalog_source, NUM_DATALOG_BYTES);
        header_rate = Model.datalog_rate;
        need_header_update = false;
    }
    next_update = now + interval();
    *out++ = RECORD_MARK;
    for (unsigned n = 0; n < DLOG_LAST; n++) {
        if (selected(header_selection, n)) out = put_value(out, n);
    }
    // One write: header and record reach the file together or not at all.
    write_bytes(buffer, static_cast<size_t>(out - buffer));
}

void DATALOG_UpdateState() {
    next_update = CLOCK_getms() + UPDATE_DELAY_MS;
    data_size = DATALOG_GetSize(Model.datalog_source);
    need_header_update = true;
}

void DATALOG_Reset() {
    if (!fh) return;
    fempty(fh);
    dlog_pos = 0;
    DATALOG_UpdateState();
}

unsigned DATALOG_Remaining() {
    if (!fh || dlog_pos >= dlog_size) return 0;
    return static_cast<unsigned>(dlog_size - dlog_pos);
}

unsigned DATALOG_GetSize(const uint8_t *selection) {
    unsigned size = 0;
    for (unsigned n = 0; n < DLOG_LAST; n++) {
        if (!selection || selected(selection, n)) size += value_width(n);
    }
    return size;
}

char *DATALOG_Source(char *buffer, unsigned n) {
    if (n < DLOG_TELEMETRY) {
        TIMER_Name(buffer, n - DLOG_TIMER1);
    } else if (n < DLOG_INPUTS) {
        TELEMETRY_Name(buffer, n - DLOG_TELEMETRY + 1);
    } else if (n < DLOG_GPS_COORDS) {
        INPUT_SourceName(buffer, n - DLOG_INPUTS + 1);
    } else if (n < DLOG_LAST) {
        strlcpy(buffer, _tr(gps_names[n - DLOG_GPS_COORDS]), DATALOG_NAME_SIZE);
    } else {
        buffer[0] = '\0';
    }
    return buffer;
}

const char *DATALOG_RateString(unsigned index) {
    return index < DLOG_RATE_LAST ? DATALOG_RATE_VAL[index] : "";
}

void DATALOG_ApplyMask(unsigned n, int on) {
    if (n >= DLOG_LAST) return;
    uint8_t bit = static_cast<uint8_t>(1u << (n % 8));
    if (on) {
        Model.datalog_source[n / 8] |= bit;
    } else {
        Model.datalog_source[n / 8] &= static_cast<uint8_t>(~bit);
    }
}

void DATALOG_ResetState() {
    if (fh) std::fclose(fh);
    fh = nullptr;
    dlog_pos = 0;
    dlog_size = 0;
    next_update = 0;
    need_header_update = false;
    data_size = 0;
    std::memset(header_selection, 0, sizeof header_selection);
    header_rate = 0;
}
