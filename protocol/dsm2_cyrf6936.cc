// DSM2 and DSMX on the CYRF6936: up to 12 channels in a 22 ms frame (split in two halves above
// 7 channels), every packet sent twice on two channels, DSM2 on two surveyed channels and DSMX
// hopping over 23 channels computed from the identity; telemetry in a receive window after each
// half.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/cyrf6936_link.h"

namespace {

// Runs the link as a timer-driven state machine. initialize derives the channels, CRC seed and
// code columns, then starts dsm2_cb, which does one step per call and returns the microseconds to
// the next. All steps share the dsm record: set_sop_data_crc must run once before every data
// transmission, because it also advances the hop and flips the seed. One packet buffer serves both
// sends of a half and then takes the received telemetry, so it is rebuilt before each first send.
// The states must stay consecutive, since dsm2_cb moves from send to check to read with state++.
enum DsmState : uint16_t {
    DS_BIND = 0,  // 0, 1
    DS_START = 2,
    DS_SEND1_A,
    DS_CHECK1_A,
    DS_SEND2_A,
    DS_CHECK2_A,
    DS_READ_A,
    DS_SEND1_B,
    DS_CHECK1_B,
    DS_SEND2_B,
    DS_CHECK2_B,
    DS_READ_B,
};

// The values index Model.protocol_opts, so their order decides which stored option each name
// reads.
enum DsmOption { OPT_TELEMETRY, OPT_ORANGERX, OPT_HIGHSPEED, OPT_FLOG_FILTER };

constexpr int PACKET_SIZE = 16;
constexpr int NUM_HOPS = 23;
constexpr uint32_t BIND_TIME_MS = 2000;
constexpr uint8_t BIND_CHANNEL = 13;
constexpr uint8_t EMPTY = 0xFF;

// Stands in for the chip's manufacturer ID: the identity this transmitter binds with.
constexpr uint8_t dsm_identity[6] = {0x5D, 0x3A, 0xC7, 0x8E, 0x17, 0x62};

// Indexed by row, column and byte. The row follows from the RF channel modulo 5 and the column
// from the identity. Nine columns are needed although the column numbers stop at 7, because a data
// code is made of two neighbouring columns and the second can be column 8. Column 8 of row 0 also
// serves as the bind code.
constexpr uint8_t pncodes[5][9][8] = {
    {{0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
     {0x88, 0x17, 0x13, 0x3B, 0x2D, 0xBF, 0x06, 0xD6},
     {0xF1, 0x94, 0x30, 0x21, 0xA1, 0x1C, 0x88, 0xA9},
     {0xD0, 0xD2, 0x8E, 0xBC, 0x82, 0x2F, 0xE3, 0xB4},
     {0x8C, 0xFA, 0x47, 0x9B, 0x83, 0xA5, 0x66, 0xD0},
     {0x07, 0xBD, 0x9F, 0x26, 0xC8, 0x31, 0x0F, 0xB8},
     {0xEF, 0x03, 0x95, 0x89, 0xB4, 0x71, 0x61, 0x9D},
     {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1},
     {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86}},
    {{0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
     {0x3F, 0x2C, 0x4E, 0xAA, 0x71, 0x48, 0x7A, 0xC9},
     {0x17, 0xFF, 0x9E, 0x21, 0x36, 0x90, 0xC7, 0x82},
     {0xBC, 0x5D, 0x9A, 0x5B, 0xEE, 0x7F, 0x42, 0xEB},
     {0x24, 0xF5, 0xDD, 0xF8, 0x7A, 0x77, 0x74, 0xE7},
     {0x3D, 0x70, 0x7C, 0x94, 0xDC, 0x84, 0xAD, 0x95},
     {0x1E, 0x6A, 0xF0, 0x37, 0x52, 0x7B, 0x11, 0xD4},
     {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF},
     {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97}},
    {{0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
     {0x8E, 0x4A, 0xD0, 0xA9, 0xA7, 0xFF, 0x20, 0xCA},
     {0x4C, 0x97, 0x9D, 0xBF, 0xB8, 0x3D, 0xB5, 0xBE},
     {0x0C, 0x5D, 0x24, 0x30, 0x9F, 0xCA, 0x6D, 0xBD},
     {0x50, 0x14, 0x33, 0xDE, 0xF1, 0x78, 0x95, 0xAD},
     {0x0C, 0x3C, 0xFA, 0xF9, 0xF0, 0xF2, 0x10, 0xC9},
     {0xF4, 0xDA, 0x06, 0xDB, 0xBF, 0x4E, 0x6F, 0xB3},
     {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0},
     {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E}},
    {{0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
     {0x80, 0x69, 0x26, 0x80, 0x08, 0xF8, 0x49, 0xE7},
     {0x7D, 0x2D, 0x49, 0x54, 0xD0, 0x80, 0x40, 0xC1},
     {0xB6, 0xF2, 0xE6, 0x1B, 0x80, 0x5A, 0x36, 0xB4},
     {0x42, 0xAE, 0x9C, 0x1C, 0xDA, 0x67, 0x05, 0xF6},
     {0x9B, 0x75, 0xF7, 0xE0, 0x14, 0x8D, 0xB5, 0x80},
     {0xBF, 0x54, 0x98, 0xB9, 0xB7, 0x30, 0x5A, 0x88},
     {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88},
     {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93}},
    {{0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
     {0xDC, 0x68, 0x08, 0x99, 0x97, 0xAE, 0xAF, 0x8C},
     {0xC3, 0x0E, 0x01, 0x16, 0x0E, 0x32, 0x06, 0xBA},
     {0xE0, 0x83, 0x01, 0xFA, 0xAB, 0x3E, 0x8F, 0xAC},
     {0x5C, 0xD5, 0x9C, 0xB8, 0x46, 0x9C, 0x7D, 0x84},
     {0xF1, 0xC6, 0xFE, 0x5C, 0x9D, 0xA5, 0x4F, 0xB7},
     {0x58, 0xB5, 0xB3, 0xDD, 0x0E, 0x28, 0xF1, 0xB0},
     {0x5F, 0x30, 0x3B, 0x56, 0x96, 0x45, 0xF4, 0xA1},
     {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8}},
};
// The second half of the data code for the receivers that need it (row 3, column 7).
constexpr uint8_t orangerx_code[8] = {0x88, 0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40};

// Output channel (0-based) per slot of the first and the second packet of a frame.
constexpr uint8_t ch_map7[14] = {1,     5,     2,     3,     0,     4,     6,
                                 EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY};
// Seven slots for each half. The second half starts at index 7, here with channel 0, and the slots
// marked EMPTY go out as 0xFFFF.
constexpr uint8_t ch_map12[14] = {1, 5, 2, 4, 6, 10, EMPTY, 0, 7, 3, 8, 9, 11, EMPTY};
// Channels 1, 5, 2 and 3 stand in both halves and so are refreshed every 11 ms, while the other
// six go out once in 22 ms. Only channels 0 to 9 have a slot, which is why channel_map limits this
// table to models of at most 10 channels.
constexpr uint8_t ch_map14[14] = {1, 5, 2, 3, 4, 6, 8, 1, 5, 2, 3, 0, 7, 9};

// Register, value.
constexpr uint8_t init_vals[][2] = {
    {0x03, 0x3F},  // transmit configuration: data mode, highest power
    {0x06, 0x4A},  // receive configuration
    {0x12, 0x0A},  // data threshold, 64 chips
    {0x1B, 0x55},  // transmit offset, low byte
    {0x1C, 0x05},  // transmit offset, high byte
    {0x32, 0x3C},  // automatic calibration time
    {0x35, 0x14},  // automatic calibration offset
    {0x01, 0x10},  // transmit length
    {0x28, 0x02},  // clock enable
};
constexpr uint32_t PREAMBLE = 0x333304;
constexpr uint8_t bind_vals[][2] = {
    {0x03, 0x3F},  // transmit configuration
    {0x10, 0x4A},  // framing: SOP off
    {0x1E, 0x14},  // receive override
    {0x1F, 0x04},  // transmit override
    {0x14, 0x02},  // EOP control
};
// Undoes the bind settings: SOP detection is on again and both overrides are cleared. Data packets
// depend on it, so DS_START writes this table whether or not a bind came before.
constexpr uint8_t transfer_vals[][2] = {
    {0x03, 0x2F},  // transmit configuration
    {0x10, 0xEA},  // framing: SOP on, length enabled
    {0x1E, 0x00},  // receive override
    {0x1F, 0x00},  // transmit override
};

struct Dsm {
    // Outgoing bind or data packet, and also the receive buffer. A telemetry packet may overwrite
    // it only after the second send of a half, which repeats the bytes of the first.
    uint8_t packet[PACKET_SIZE];
    uint8_t channels[NUM_HOPS];
    uint8_t chidx;
    // The inverted first two identity bytes: 0x5D and 0x3A give 0xA2C5. It is the CRC seed of data
    // packets and also the first two bytes of the bind packet.
    uint16_t crc;
    // Selects the inverted seed; it flips with each transmission. DSM2 therefore ties one seed to
    // each of its two channels, while the odd hop count of DSMX makes a channel use the other seed
    // on its next turn.
    bool crcidx;
    // Columns of pncodes, both 0..7 and adding up to 7.
    uint8_t sop_col, data_col;
    uint8_t model;
    uint8_t num_channels;
    // Stays true after the bind packet, through the first data packets, until the sticks move.
    // Meanwhile build_data_packet sends failsafe positions.
    bool binding;
    uint16_t state;
    // Words of the last telemetry packet, numbered by their byte offset divided by two. Word 0
    // would hold the type byte and is never filled.
    uint16_t pktTelem[8];
    // The two highest BCD digits of the GPS altitude. They arrive in the statistics packet and are
    // kept here for the next position packet.
    uint8_t altitude;
};
Dsm dsm;

bool is_dsmx() { return Model.protocol == PROTOCOL_DSMX; }
// Only the value 1 counts as on; any other stored value is off.
bool option_on(DsmOption opt) { return Model.protocol_opts[opt] == 1; }
bool telemetry_on() { return option_on(OPT_TELEMETRY); }

template <size_t N>
void write_registers(const uint8_t (&table)[N][2]) {
    for (const auto &step : table) CYRF_WriteRegister(step[0], step[1]);
}

void cyrf_startup_config() {
    write_registers(init_vals);
    CYRF_WritePreamble(PREAMBLE);
}

void cyrf_transfer_config() {
    write_registers(transfer_vals);
    CYRF_SetTxRxMode(RADIO_TX);
}

// The first four identity bytes, inverted, as a big-endian number: 0x5D3AC78E becomes 0xA2C53871.
// That seed is odd, so calc_dsmx_channel accepts even channels only.
uint32_t hop_seed() {
    const uint8_t *m = dsm_identity;
    return ~(uint32_t{m[0]} << 24 | uint32_t{m[1]} << 16 | uint32_t{m[2]} << 8 | m[3]);
}

// 23 channels of 3..75 with the parity opposite to the seed's, at most 8, 7 and 8 of them in
// the bands 3..27, 28..51 and 52..75.
void calc_dsmx_channel() {
    const uint32_t seed = hop_seed();
    uint32_t r = seed;
    int chosen = 0;
    // The band limits 8, 7 and 8 add up to 23, so a finished table fills each band exactly to its
    // limit. Each band has at least 12 channels of either parity, so there are always enough
    // candidates to finish.
    while (chosen < NUM_HOPS) {
        // The 32-bit overflow is intended: the sequence works modulo 2^32. Changing a constant,
        // the shift or the order of the tests below gives different hops from the same identity,
        // and a receiver that computes its own would no longer match.
        r = r * 0x0019660D + 0x3C6EF35F;
        uint8_t c = static_cast<uint8_t>((r >> 8) % 73 + 3);
        if ((c & 1) == (seed & 1)) continue;
        int low = 0, middle = 0, high = 0;
        bool taken = false;
        for (int i = 0; i < chosen; i++) {
            uint8_t ch = dsm.channels[i];
            if (ch == c) taken = true;
            if (ch <= 27) {
                low++;
            } else if (ch <= 51) {
                middle++;
            } else {
                high++;
            }
        }
        if (taken) continue;
        if ((c <= 27 && low >= 8) || (c >= 28 && c <= 51 && middle >= 7) || (c >= 52 && high >= 8))
            continue;
        dsm.channels[chosen++] = c;
    }
}

// Two different channels picked at random among the ten quietest.
void pick_dsm2_channels() {
    uint8_t candidates[10];
    CYRF_FindBestChannels(candidates, 10, 5, 3, 75);
    dsm.channels[0] = candidates[rand32() % 10];
    // Draws again until the second channel differs, so the candidates must hold at least two
    // different channels or the loop does not end.
    do {
        dsm.channels[1] = candidates[rand32() % 10];
    } while (dsm.channels[1] == dsm.channels[0]);
}

// Needs dsm.crc, dsm.model and dsm.num_channels to be set already. The four identity bytes go out
// inverted and twice, followed by two checksums.
void build_bind_packet() {
    uint8_t *p = dsm.packet;
    p[0] = static_cast<uint8_t>(dsm.crc >> 8);
    p[1] = static_cast<uint8_t>(dsm.crc);
    p[2] = static_cast<uint8_t>(~dsm_identity[2]);
    p[3] = static_cast<uint8_t>(~dsm_identity[3] + dsm.model);
    std::memcpy(&p[4], &p[0], 4);
    // With this identity and model 0 the four bytes are A2 C5 38 71, which add up to 0x210. Sent
    // twice they make 0x420, and with the start value the first checksum is 0x590.
    uint16_t sum = 0x170;
    for (int i = 0; i < 8; i++) sum = static_cast<uint16_t>(sum + p[i]);
    p[8] = static_cast<uint8_t>(sum >> 8);
    p[9] = static_cast<uint8_t>(sum);
    p[10] = 1;
    p[11] = dsm.num_channels;
    if (is_dsmx()) {
        // DSMX announces the larger format as soon as telemetry is on, even for 7 channels or
        // fewer. DSM2 goes by the channel count alone.
        p[12] = dsm.num_channels <= 7 && !telemetry_on() ? 0xA2 : 0xB2;
    } else {
        p[12] = dsm.num_channels <= 7 ? 1 : 2;
    }
    p[13] = 0;
    // The sum is carried on, not restarted, so the second checksum also covers the first. For DSM2
    // with 7 channels, 0x590 + 0x05 + 0x90 + 1 + 7 + 1 gives 0x62E.
    for (int i = 8; i < 14; i++) sum = static_cast<uint16_t>(sum + p[i]);
    p[14] = static_cast<uint8_t>(sum >> 8);
    p[15] = static_cast<uint8_t>(sum);
}

void initialize_bind_state() {
    write_registers(bind_vals);
    CYRF_ConfigRFChannel(BIND_CHANNEL);
    uint8_t code[16];
    std::memcpy(code, pncodes[0][8], 8);
    std::memcpy(code + 8, pncodes[0][8], 8);
    CYRF_ConfigDataCode(code, 16);
    build_bind_packet();
}

// Channel, SOP code, data code and CRC seed of the next transmission.
void set_sop_data_crc() {
    uint8_t ch = dsm.channels[dsm.chidx];
    // The channels start at 3, so ch - 2 is never negative. Channel 10 uses row 3 in DSMX but row
    // 0 in DSM2.
    uint8_t pn_row = is_dsmx() ? (ch - 2) % 5 : ch % 5;
    CYRF_ConfigRFChannel(ch);
    CYRF_ConfigCRCSeed(dsm.crcidx ? static_cast<uint16_t>(~dsm.crc) : dsm.crc);
    CYRF_ConfigSOPCode(pncodes[pn_row][dsm.sop_col]);
    uint8_t code[16];
    std::memcpy(code, pncodes[pn_row][dsm.data_col], 8);
    if (option_on(OPT_ORANGERX) && pn_row == 3 && dsm.data_col == 7) {
        std::memcpy(code + 8, orangerx_code, 8);
    } else {
        std::memcpy(code + 8, pncodes[pn_row][dsm.data_col + 1], 8);
    }
    CYRF_ConfigDataCode(code, 16);
    // Channel and seed now stand ready for the next call. One extra or missing call would shift
    // both against the packets from then on.
    dsm.chidx = static_cast<uint8_t>((dsm.chidx + 1) % (is_dsmx() ? NUM_HOPS : 2));
    dsm.crcidx = !dsm.crcidx;
}

const uint8_t *channel_map() {
    if (dsm.num_channels <= 7) return ch_map7;
    if (dsm.num_channels <= 10 && option_on(OPT_HIGHSPEED)) return ch_map14;
    return ch_map12;
}

void build_data_packet(int half) {
    // Moving the sticks ends the bind phase, and this same packet already carries live values.
    if (dsm.binding && PROTOCOL_SticksMoved(0)) {
        PROTOCOL_SetBindState(0);
        dsm.binding = false;
    }
    const uint8_t *m = dsm_identity;
    if (is_dsmx()) {
        dsm.packet[0] = m[2];
        dsm.packet[1] = static_cast<uint8_t>(m[3] + dsm.model);
    } else {
        dsm.packet[0] = static_cast<uint8_t>(~m[2]);
        dsm.packet[1] = static_cast<uint8_t>(~m[3] + dsm.model);
    }
    const int bits = is_dsmx() ? 11 : 10;
    const int32_t max = 1 << bits;
    // Integer division gives 682 for 11 bits and 341 for 10 bits. Full deflection therefore spans
    // 342..1706 around 1024 in DSMX, and 171..853 around 512 in DSM2.
    const int32_t half_scale = max * 100 / 150 / 2;  // ±100 %
    const uint8_t *map = channel_map() + 7 * half;
    for (int i = 0; i < 7; i++) {
        uint8_t c = map[i];
        uint16_t word = 0xFFFF;
        // Up to 7 channels, all seven slots are filled, so a 6-channel model also sends channel
        // index 6. Above 7, slots beyond the model's count keep 0xFFFF: with 9 channels, indices
        // 9, 10 and 11 stay empty.
        if (c != EMPTY && !(dsm.num_channels > 7 && c >= dsm.num_channels)) {
            int64_t value;
            // A receiver just bound gets the failsafe position of each channel that has one
            // enabled, and live values for the rest.
            if (dsm.binding && (Model.limits[c].flags & CH_FAILSAFE_EN)) {
                value = int64_t{Model.limits[c].failsafe} * half_scale / 100 + max / 2;
            } else {
                value = int64_t{Channels[c]} * half_scale / 10000 + max / 2;
            }
            // Deflections beyond about 150 % would spill into the channel number placed above the
            // value, so the result is held within its 10 or 11 bits.
            if (value < 0) value = 0;
            if (value > max - 1) value = max - 1;
            word = static_cast<uint16_t>(value | (c << bits));
            // The top bit of the first slot marks the second half. It is free because channel
            // numbers up to 11 end at bit 14 in the 11-bit format and at bit 13 in the 10-bit one.
            if (half == 1 && i == 0) word |= 0x8000;
        }
        dsm.packet[2 + 2 * i] = static_cast<uint8_t>(word >> 8);
        dsm.packet[3 + 2 * i] = static_cast<uint8_t>(word);
    }
}

// Telemetry. Digits of binary-coded decimal, least significant first.
uint32_t bcd_to_int(uint32_t bcd) {
    uint32_t value = 0, scale = 1;
    for (int i = 0; i < 8; i++, bcd >>= 4, scale *= 10) value += (bcd & 0x0F) * scale;
    return value;
}

// Degrees in p3, minutes with four decimals in p2 p1 p0; milliseconds of arc.
uint32_t pkt32_to_coord(const uint8_t *p) {
    return bcd_to_int(p[3]) * 3600000u +
           bcd_to_int(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]) * 6u;
}

void set_word(unsigned id, uint16_t word) {
    if (word == 0xFFFF) {
        Telemetry.value[id] = word;  // no value: stored, not announced
    } else {
        TELEMETRY_SetValue(id, word);
    }
}

// Words 1..count of the packet to consecutive values from `first`.
void set_words(unsigned first, int count) {
    for (int i = 0; i < count; i++) set_word(first + i, dsm.pktTelem[1 + i]);
}

// A flight log that claims implausible jumps is noise, unless the holds counter grew with it.
bool flight_log_plausible() {
    const uint16_t *w = dsm.pktTelem;
    if (w[6] > 15) return false;
    if (w[6] > Telemetry.value[TLM_DSM_HOLDS]) return true;
    for (int i = 1; i <= 4; i++) {
        if (w[i] != 0xFFFF && w[i] > Telemetry.value[TLM_DSM_FADES_A + i - 1] + 510) return false;
    }
    return w[5] <= Telemetry.value[TLM_DSM_LOSS] + 510;
}

void parse_gps_position(const uint8_t *p) {
    const uint16_t *w = dsm.pktTelem;
    auto altitude =
        static_cast<int32_t>(bcd_to_int(uint32_t{dsm.altitude} << 24 | uint32_t{w[1]} << 8));
    Telemetry.gps.altitude = p[15] & 0x80 ? -altitude : altitude;
    auto latitude = static_cast<int32_t>(pkt32_to_coord(&p[4]));
    Telemetry.gps.latitude = p[15] & 0x01 ? latitude : -latitude;
    // Two BCD digits reach only 99 degrees, so bit 2 of the flag byte adds another 100 degrees,
    // which is 360000000 ms of arc.
    uint32_t lon = pkt32_to_coord(&p[8]) + (p[15] & 0x04 ? 360000000u : 0u);
    auto longitude = static_cast<int32_t>(lon);
    Telemetry.gps.longitude = p[15] & 0x02 ? longitude : -longitude;
    Telemetry.gps.heading = static_cast<uint16_t>(bcd_to_int(w[6]));
    TELEMETRY_SetUpdated(TLM_GPS_ALTITUDE);
    TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
    TELEMETRY_SetUpdated(TLM_GPS_LONGITUDE);
    TELEMETRY_SetUpdated(TLM_GPS_HEADING);
}

void parse_gps_statistics(const uint8_t *p) {
    // Multiplies before dividing to keep the fraction: BCD 0x0100 is 100 and gives 138900 / 27 =
    // 5144.
    Telemetry.gps.velocity = static_cast<int32_t>(bcd_to_int(dsm.pktTelem[1]) * 1389u / 27u);
    Telemetry.gps.time =
        TELEMETRY_PackGpsTime(0, 0, 0, bcd_to_int(p[7]), bcd_to_int(p[6]), bcd_to_int(p[5]));
    Telemetry.gps.satcount = static_cast<uint8_t>(bcd_to_int(p[8]));
    dsm.altitude = p[9];
    TELEMETRY_SetUpdated(TLM_GPS_SPEED);
    TELEMETRY_SetUpdated(TLM_GPS_TIME);
    TELEMETRY_SetUpdated(TLM_GPS_SATCOUNT);
}

void parse_telemetry_packet() {
    const uint8_t *p = dsm.packet;
    uint16_t *w = dsm.pktTelem;
    const uint8_t type = p[0];
    // These types send their words low byte first, all others high byte first. The words are
    // decoded once here, so the handlers need not care, but those that read p directly still see
    // the raw order.
    const bool little_endian = (type >= 0x15 && type <= 0x18) || type == 0x34;
    for (int i = 1; i < 8; i++) {
        w[i] = little_endian ? static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8)
                             : static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
    }
    switch (type) {
        case 0x7F:
        case 0xFF:
            // A refused log leaves all seven stored values untouched.
            if (option_on(OPT_FLOG_FILTER) && !flight_log_plausible()) return;
            set_words(TLM_DSM_FADES_A, 7);
            break;
        case 0x7E:
        case 0xFE:
            // The lower bound also keeps a zero word out of the division. A word of 3000 gives
            // 20000, and the smallest accepted word, 200, gives 300000.
            TELEMETRY_SetValue(TLM_DSM_RPM, w[1] == 0xFFFF || w[1] < 200 ? 0 : 60000000 / w[1]);
            TELEMETRY_SetValue(TLM_DSM_VOLT2, w[2]);
            // Fahrenheit to Celsius in whole degrees: 212 gives (1060 - 160) / 9 = 100. The marker
            // 0x7FFF is shown as 0.
            TELEMETRY_SetValue(TLM_DSM_TEMP, w[3] == 0x7FFF ? 0 : (w[3] * 5 - 160) / 9);
            break;
        case 0x03: set_words(TLM_DSM_AMPS, 1); break;
        case 0x0A:
            for (int i = 0; i < 4; i++) TELEMETRY_SetValue(TLM_DSM_PBOX_V1 + i, w[1 + i]);
            for (int i = 0; i < 4; i++) TELEMETRY_SetValue(TLM_DSM_PBOX_AV1 + i, (p[15] >> i) & 1);
            break;
        case 0x11: set_words(TLM_DSM_AIRSPD, 1); break;
        case 0x12: set_words(TLM_DSM_ALT, 2); break;
        case 0x14: set_words(TLM_DSM_G_X, 7); break;
        case 0x15:
            TELEMETRY_SetValue(TLM_DSM_JC_STAT, p[2]);
            TELEMETRY_SetValue(TLM_DSM_JC_THR, static_cast<int32_t>(bcd_to_int(p[3])));
            TELEMETRY_SetValue(TLM_DSM_JC_V1, static_cast<int32_t>(bcd_to_int(w[2])));
            TELEMETRY_SetValue(TLM_DSM_JC_V2, static_cast<int32_t>(bcd_to_int(w[3])));
            TELEMETRY_SetValue(TLM_DSM_JC_RPM, static_cast<int32_t>(bcd_to_int(w[4] & 0x0FFF)));
            TELEMETRY_SetValue(TLM_DSM_JC_TEMP, static_cast<int32_t>(bcd_to_int(w[6])));
            TELEMETRY_SetValue(TLM_DSM_JC_OFF, p[15]);
            break;
        case 0x16: parse_gps_position(p); break;
        case 0x17: parse_gps_statistics(p); break;
        case 0x18: set_words(TLM_DSM_RXCAP_A, 3); break;
        case 0x20:
            TELEMETRY_SetValue(TLM_DSM_ESC_RPM, w[1] * 10);
            TELEMETRY_SetValue(TLM_DSM_ESC_V1, w[2]);
            TELEMETRY_SetValue(TLM_DSM_ESC_T1, w[3]);
            TELEMETRY_SetValue(TLM_DSM_ESC_A1, w[4]);
            TELEMETRY_SetValue(TLM_DSM_ESC_T2, w[5]);
            TELEMETRY_SetValue(TLM_DSM_ESC_A2, p[12]);
            TELEMETRY_SetValue(TLM_DSM_ESC_V2, p[13] * 5);
            TELEMETRY_SetValue(TLM_DSM_ESC_THR, p[14] * 5);
            TELEMETRY_SetValue(TLM_DSM_ESC_PWR, p[15] * 5);
            break;
        case 0x34: set_words(TLM_DSM_BTCAP_A, 3); break;
        case 0x40: set_words(TLM_DSM_VAR_ALT, 7); break;
        default: break;
    }
}

// Restores the register tables but not the channel, seed or codes. The caller must follow with
// set_sop_data_crc, as dsm2_cb does.
void reset_after_failed_transmission() {
    CYRF_Reset();
    cyrf_startup_config();
    cyrf_transfer_config();
}

void open_receive_window() {
    CYRF_SetTxRxMode(RADIO_RX);
    CYRF_WriteRegister(CYRF_REG_RX_CTRL, 0x80);
}

// The returned delays add up to 22 ms per frame. Without telemetry a half takes 1550 + 2460 + 1550
// + 5440 = 11000. With it, the last part is split into 4840 of listening and 600 to get back to
// sending. Changing one delay means adjusting another in the same half.
uint16_t dsm2_cb() {
    switch (dsm.state) {
        case DS_BIND:
            CYRF_WriteDataPacket(dsm.packet);
            dsm.state = DS_BIND + 1;
            return 8500;
        case DS_BIND + 1:
            CYRF_ReadRegister(CYRF_REG_TX_IRQ_STATUS);
            dsm.state = DS_START;
            return 1500;
        case DS_START:
            cyrf_transfer_config();
            dsm.chidx = 0;
            dsm.crcidx = false;
            set_sop_data_crc();
            dsm.state = DS_SEND1_A;
            return 10000;
        case DS_SEND1_A:
        case DS_SEND1_B:
            // The comparison yields 0 or 1, which is the half to build.
            build_data_packet(dsm.state == DS_SEND1_B);
            CYRF_WriteDataPacket(dsm.packet);
            dsm.state++;
            return 1550;
        case DS_CHECK1_A:
        case DS_CHECK1_B: {
            uint8_t status = CYRF_PollTransmit(20);
            if (telemetry_on() && CYRF_TransmitFailed(status)) reset_after_failed_transmission();
            set_sop_data_crc();
            dsm.state++;
            return 2460;
        }
        case DS_SEND2_A:
        case DS_SEND2_B:
            CYRF_WriteDataPacket(dsm.packet);
            dsm.state++;
            return 1550;
        case DS_CHECK2_A:
        case DS_CHECK2_B:
            CYRF_PollTransmit(21);
            // Done once per frame, so a changed power setting takes effect without a restart. 0x28
            // is the 0x2F of transfer_vals without its low three bits.
            if (dsm.state == DS_CHECK2_A)
                CYRF_WriteRegister(CYRF_REG_TX_CFG, static_cast<uint8_t>(Model.tx_power | 0x28));
            if (telemetry_on()) {
                dsm.state++;
                open_receive_window();
                return 4840;
            }
            set_sop_data_crc();
            if (dsm.state == DS_CHECK2_A && dsm.num_channels > 7) {
                dsm.state = DS_SEND1_B;
                return 5440;
            }
            dsm.state = DS_SEND1_A;
            // With one half per frame the pause also covers the missing half: 5440 + 11000.
            return dsm.num_channels <= 7 ? 16440 : 5440;
        case DS_READ_A:
        case DS_READ_B:
            if (CYRF_Receive(dsm.packet, PACKET_SIZE) >= 0) parse_telemetry_packet();
            if (dsm.state == DS_READ_A && dsm.num_channels <= 7) {
                // One frame, one half: listen on for the rest of it.
                dsm.state = DS_READ_B;
                // Bit 0x20 forces the chip out of the current receive, and the chip clears it when
                // done. The wait is limited to 21 reads so that the callback cannot hang, and then
                // reception is started again.
                CYRF_WriteRegister(CYRF_REG_XACT_CFG, CYRF_ReadRegister(CYRF_REG_XACT_CFG) | 0x20);
                for (int i = 0; i < 21; i++) {
                    if (!(CYRF_ReadRegister(CYRF_REG_XACT_CFG) & 0x20)) break;
                }
                CYRF_WriteRegister(CYRF_REG_RX_CTRL, 0x80);
                return 11000;
            }
            dsm.state = dsm.state == DS_READ_A ? DS_SEND1_B : DS_SEND1_A;
            CYRF_SetTxRxMode(RADIO_TX);
            set_sop_data_crc();
            return 600;
        default: return 0;
    }
}

// The order matters: the timer stops before the chip is touched, the DSM2 channel survey needs a
// configured chip, and the seed and channel count must be set before initialize_bind_state builds
// its packet from them.
void initialize(bool bind) {
    CLOCK_StopTimer();
    CYRF_Reset();
    cyrf_startup_config();
    if (is_dsmx()) {
        calc_dsmx_channel();
    } else {
        pick_dsm2_channels();
    }
    const uint8_t *m = dsm_identity;
    dsm.crc = static_cast<uint16_t>(~((m[0] << 8) + m[1]));
    dsm.crcidx = false;
    dsm.chidx = 0;
    dsm.sop_col = (m[0] + m[1] + m[2] + 2) & 7;
    dsm.data_col = static_cast<uint8_t>(7 - dsm.sop_col);
    dsm.model = 0;
    // Keeps the count within 6..12, so a 4-channel model is sent as 6 and a 16-channel model as
    // 12.
    dsm.num_channels = Model.num_channels < 6    ? 6
                       : Model.num_channels > 12 ? 12
                                                 : Model.num_channels;
    std::memset(dsm.pktTelem, 0, sizeof dsm.pktTelem);
    dsm.altitude = 0;
    if (bind) {
        dsm.state = DS_BIND;
        PROTOCOL_SetBindState(BIND_TIME_MS);
        initialize_bind_state();
        dsm.binding = true;
    } else {
        dsm.state = DS_START;
        dsm.binding = false;
    }
    CYRF_SetTxRxMode(RADIO_TX);
    CLOCK_StartTimer(10000, dsm2_cb);
}
}  // namespace

intptr_t DSM2_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CYRF_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(Model.protocol, cmd);
    }
}
