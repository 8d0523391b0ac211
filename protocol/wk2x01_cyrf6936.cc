// WK2801, WK2601 and WK2401 on the CYRF6936: one-way links of 8, 6 (+1) and 4 channels in
// 16-byte packets with two check bytes, one packet every 2800 µs, the channel changing after
// every fourth packet over three surveyed channels.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/cyrf6936_link.h"

namespace {

// The values double as a counter: each WK2801 data packet adds one, so states 1 to 7 send data,
// state 8 sends a beacon and returns to 1. One packet in eight is thus a beacon. A new state must
// stay clear of 2 to 7.
enum Wk2801State : uint32_t { WK_BIND = 0, WK_DATA = 1, WK_BEACON = 8 };
enum ChanMode : int16_t { MODE_5PLUS1, MODE_HELI, MODE_6PLUS1 };
// These index Model.protocol_opts. The first option holds a ChanMode; a value that matches neither
// MODE_HELI nor MODE_6PLUS1 is handled as 5+1.
enum Option { OPT_CHAN_MODE, OPT_COL_INV, OPT_COL_LIMIT };

constexpr int PACKET_SIZE = 16;
constexpr uint32_t BIND_TIME_MS = 8344;
// A multiple of 4 and of 3: the channel change tests pkt_num % 4 and the WK2601 frame is pkt_num %
// 3, so both sequences run on evenly when the number wraps from 11 to 0. It must also fit the four
// bits that add_identity gives it.
constexpr uint8_t PACKETS_PER_CYCLE = 12;  // four on each of the three channels

constexpr uint8_t sopcodes[8] = {0xDF, 0xB1, 0xC0, 0x49, 0x62, 0xDF, 0xC1, 0x49};
// Output channels of the two beacon halves.
constexpr uint8_t fail_map[8] = {2, 1, 0, 3, 4, 5, 6, 7};

// Bind packet bytes 0, 1, 4, 13 and the start of its check bytes.
constexpr uint8_t init_2801[5] = {0xC5, 0x34, 0x60, 0x00, 0x25};
// The last byte is also the start value that this protocol's data packets pass to add_pkt_crc,
// here 0x3A.
constexpr uint8_t init_2601[5] = {0xB9, 0x45, 0xB0, 0xF1, 0x3A};
constexpr uint8_t init_2401[5] = {0xA5, 0x23, 0xD0, 0xF0, 0x00};

// Register, value: before and after the SOP code.
constexpr uint8_t init_vals[][2] = {
    {0x06, 0x4A},  // receive configuration
    {0x0B, 0x00},  // power control
    {0x0C, 0xC0},  // crystal control
    {0x0D, 0x04},  // I/O configuration
    {0x0F, 0x2C},  // transaction configuration
    {0x10, 0xEE},  // framing configuration
    {0x1B, 0x55},  // transmit offset, low byte
    {0x1C, 0x05},  // transmit offset, high byte
    {0x1D, 0x18},  // mode override
    {0x32, 0x3C},  // automatic calibration time
    {0x35, 0x14},  // automatic calibration offset
    {0x1E, 0x90},  // receive override
    {0x1F, 0x00},  // transmit override
    {0x01, 0x10},  // transmit length
    {0x0F, 0x2C},  // transaction configuration
    {0x28, 0x02},  // clock enable
    {0x27, 0x02},  // clock override
};
constexpr uint8_t after_sop_vals[][2] = {
    {0x0F, 0x28},  // transaction configuration: transmit
    {0x1E, 0x10},  // receive override
    {0x0E, 0x20},  // GPIO control
    {0x0F, 0x2C},  // transaction configuration
};

// State shared by initialize, wk_bind and the timer callback; the packet builders work on it in
// place.
struct Wk2x01 {
    uint8_t packet[PACKET_SIZE];
    // Only the low 20 bits go on the air.
    uint32_t fixed_id;
    uint8_t radio_ch[3];
    // Points into radio_ch of this same object, so a copy of the struct would still point at the
    // original's array.
    uint8_t *radio_ch_ptr;
    uint8_t pkt_num;
    // 0 when the next callback builds and sends a packet, 1 when it finishes the one under way.
    uint8_t txState;
    uint32_t state;
    // Bind packets still to send. For a WK2801 with a fixed ID, nonzero instead marks the next
    // beacon as a bind announcement.
    int16_t bind_counter;
    uint8_t last_beacon;
};
Wk2x01 wk;

// Written at setup and again at each channel change, so a new power setting in the model takes
// effect without a restart.
uint8_t tx_power_config() { return static_cast<uint8_t>(Model.tx_power | 0x28); }

void cyrf_init() {
    CYRF_WriteRegister(CYRF_REG_TX_CFG, tx_power_config());
    for (const auto &step : init_vals) CYRF_WriteRegister(step[0], step[1]);
    CYRF_ConfigSOPCode(sopcodes);
    for (const auto &step : after_sop_vals) CYRF_WriteRegister(step[0], step[1]);
}

void set_radio_channels() {
    CYRF_FindBestChannels(wk.radio_ch, 3, 4, 4, 80);
    // The hop order starts at the first channel; wk_cb steps this pointer and wraps it after the
    // third.
    wk.radio_ch_ptr = wk.radio_ch;
    CYRF_ConfigRFChannel(*wk.radio_ch_ptr);
}

// Bits 17..8 of the model's fixed ID move up to 19..10, bits 19..18 down to 9..8.
uint32_t id_from_fixed(uint32_t f) {
    // A rotation of bits 19..8 by two places, with the low byte kept: 0x12345 gives 0x48C45, and
    // 0xC0001 gives 0x00301. The result stays within the 20 bits that are sent.
    return ((f << 2) & 0xFFC00) | ((f >> 10) & 0x300) | (f & 0xFF);
}

// center + value × scale, held to center ± range.
int32_t get_channel(int ch, int32_t scale, int32_t center, int32_t range) {
    // The division truncates toward zero. A channel value of 10000 adds exactly scale; with scale
    // 400, a value of -12500 gives -500.
    int32_t v = center + Channels[ch] * scale / 10000;
    if (v < center - range) v = center - range;
    if (v > center + range) v = center + range;
    return v;
}

// Byte 14 is the XOR and byte 15 the sum, modulo 256, of bytes 0 to 13, both begun with start.
// Call it last: a later change to the packet would no longer match its check bytes.
void add_pkt_crc(uint8_t start) {
    uint8_t sum = start, x = start;
    for (int i = 0; i < 14; i++) {
        sum = static_cast<uint8_t>(sum + wk.packet[i]);
        x ^= wk.packet[i];
    }
    wk.packet[14] = x;
    wk.packet[15] = sum;
}

// The ID goes low byte first, its bits 19..16 sharing byte 12 with the packet number. ID 0x48C45
// in packet 5 gives 0x45, 0x8C, 0x45.
void add_identity() {
    wk.packet[10] = static_cast<uint8_t>(wk.fixed_id);
    wk.packet[11] = static_cast<uint8_t>(wk.fixed_id >> 8);
    wk.packet[12] = static_cast<uint8_t>(((wk.fixed_id >> 16) & 0x0F) << 4 | wk.pkt_num);
}

void build_bind_pkt(const uint8_t *init) {
    uint8_t *p = wk.packet;
    p[0] = init[0];
    p[1] = init[1];
    // The bind packet hands over the three hop channels, so set_radio_channels must have run
    // before it is built.
    p[2] = wk.radio_ch[0];
    p[3] = wk.radio_ch[1];
    p[4] = init[2];
    p[5] = wk.radio_ch[2];
    p[6] = 0xFF;
    p[7] = 0x00;
    p[8] = 0x00;
    p[9] = 0x32;
    add_identity();
    // Replaces the byte that add_identity has just written, so it must follow that call and
    // precede the check bytes. An ID ending in 0x45 gives 0x14 here and 0xE4 in data packets.
    if (Model.protocol == PROTOCOL_WK2401)
        p[10] = static_cast<uint8_t>((wk.fixed_id & 0x0E) | 0x10);
    p[13] = init[3];
    add_pkt_crc(init[4]);
}

// Each channel is sent as sign and 10-bit magnitude: the low eight bits in a byte of its own, the
// top two packed into bytes 4 and 9, the sign in byte 13. For -500 on the second channel, byte 1
// is 0xF4, bits 13..12 of upper are 1 and bit 1 of signs is set.
void build_data_pkt_2801() {
    uint8_t *p = wk.packet;
    uint16_t upper = 0;
    uint8_t signs = 0;
    for (int i = 0; i < 8; i++) {
        int32_t v = get_channel(i, 400, 0, 1023);
        int32_t a = v < 0 ? -v : v;
        if (v < 0) signs |= static_cast<uint8_t>(1 << i);
        // Skips byte 4, which takes the first half of the packed high bits.
        p[i < 4 ? i : i + 1] = static_cast<uint8_t>(a);
        upper |= static_cast<uint16_t>(((a >> 8) & 3) << (14 - 2 * i));
    }
    p[4] = static_cast<uint8_t>(upper >> 8);
    p[9] = static_cast<uint8_t>(upper);
    add_identity();
    p[13] = signs;
    add_pkt_crc(0x25);
}

void build_beacon_pkt_2801() {
    uint8_t *p = wk.packet;
    // Flips before use, so the first beacon after a start carries the second half of fail_map and
    // the following one the first half.
    wk.last_beacon ^= 1;
    uint8_t enabled = 0;
    static constexpr int value_byte[4] = {1, 2, 3, 5};
    for (int k = 0; k < 4; k++) {
        uint8_t c = fail_map[wk.last_beacon * 4 + k];
        int value = 0;
        if (Model.limits[c].flags & CH_FAILSAFE_EN) {
            // Moves the failsafe to an unsigned byte centred on 128: -128 becomes 0 and 0 becomes
            // 128. A channel without failsafe sends 0 with its enabled bit clear, which tells it
            // apart from a real 0.
            value = Model.limits[c].failsafe + 128;
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            // The bit is the position within this half, not the channel number: in the first half,
            // bit 0 belongs to channel index 2.
            enabled |= static_cast<uint8_t>(1 << k);
        }
        p[value_byte[k]] = static_cast<uint8_t>(value);
    }
    p[0] = enabled;
    p[4] = static_cast<uint8_t>(wk.last_beacon << 6);
    std::memcpy(&p[6], wk.radio_ch, 3);
    // Without a fixed ID the marker is 0x99 whatever the bind count; with one, it is 0xE4 while a
    // bind is to be announced and 0x1B otherwise.
    p[9] = Model.fixed_id == 0 ? 0x99 : wk.bind_counter != 0 ? 0xE4 : 0x1B;
    add_identity();
    p[13] = 0;
    add_pkt_crc(0x1C);
}

// 512 ± 2048 / 4 in the high part, the low two bits beside it; beyond 511 the excess goes to
// the low part.
void build_data_pkt_2401() {
    uint8_t *p = wk.packet;
    static constexpr int bytes[4][2] = {{0, 1}, {2, 3}, {5, 6}, {7, 8}};
    uint16_t nibbles = 0;
    for (int i = 0; i < 4; i++) {
        int32_t v = get_channel(i, 2048, 0, 2560);
        int32_t a = v < 0 ? -v : v;
        int32_t h = a >> 2, l = a & 3;
        // For v = 2300, h is 575, so l becomes 63 × 4 = 252 and h stops at 511. The parts sent are
        // 1023 and 764: bytes 0xFF and 0xFC, with high bits 3 and 2 making the nibble 0xE.
        if (h > 511) {
            l = (h - 512) * 4;
            h = 511;
        }
        h = v >= 0 ? 512 + h : 512 - h;
        l = v >= 0 ? 512 + l : 512 - l;
        p[bytes[i][0]] = static_cast<uint8_t>(h);
        p[bytes[i][1]] = static_cast<uint8_t>(l);
        // One nibble per channel, the first channel topmost: two high bits of the high part, then
        // two of the low part.
        nibbles |= static_cast<uint16_t>((((h >> 8) & 3) << 2 | ((l >> 8) & 3)) << (12 - 4 * i));
    }
    p[4] = static_cast<uint8_t>(nibbles >> 8);
    p[9] = static_cast<uint8_t>(nibbles);
    add_identity();
    p[10] = static_cast<uint8_t>((wk.fixed_id & 0x0E) | 0xE0);
    p[13] = 0xF0;
    add_pkt_crc(0x00);
}

// The modes of the WK2601's channels 6 and 7: X and Y start at 512 and may be changed here.
void channels_5plus1_2601(int frame, int32_t *, int32_t *y) {
    if (frame == 1) *y = 0;
    // Each mode function must assign bytes 7 and 8, because the caller afterwards ORs a bit into
    // byte 8 and the packet buffer still holds the previous packet.
    wk.packet[7] = 0;
    wk.packet[8] = 0;
}

void channels_heli_2601(int frame, int32_t *x, int32_t *y) {
    int32_t c6 = get_channel(5, 1024, 0, 1024);
    // The other frames keep the caller's X and Y. A limit of -50 makes Y 512; from 0 upwards it
    // reaches 1024 or more, which the caller holds to 1023.
    if (frame == 1) {
        *x = c6 < 0 ? -c6 : c6;
        *y = Model.protocol_opts[OPT_COL_LIMIT] * 1024 / 100 + 1024;
    }
    wk.packet[7] = Model.protocol_opts[OPT_COL_INV] == 1 ? 4 : 0;
    wk.packet[8] = c6 >= 0 ? 2 : 0;
}

// Splits channel index 2 in two: up to a magnitude of 779 the throttle field rests at 218 and z
// carries the movement; beyond that z sits at an end and the field climbs to 511 at 1000. For t =
// 390 z is 512, for t = -390 it is 511.
void channels_6plus1_2601(int frame, int32_t *x, int32_t *y) {
    int32_t t = get_channel(2, 1000, 0, 1000);
    int32_t ta = t > 0 ? t : -t;
    int32_t throttle = 218, z;
    if (ta > 779) {
        throttle = 293 * (ta - 780) / 220 + 218;
        z = t > 0 ? 0 : 1023;
    } else {
        z = t > 0 ? 1023 - 1023 * ta / 780 : 1023 * ta / 780;
    }
    if (throttle > 511) throttle = 511;
    // Overwrites what the caller's loop stored for this channel, in byte 2 and in bits 3..2 of
    // byte 4, so it must run after that loop.
    wk.packet[2] = static_cast<uint8_t>(throttle);
    wk.packet[4] = static_cast<uint8_t>((wk.packet[4] & ~0x0C) | ((throttle >> 8) & 1) << 2);
    int32_t c6 = get_channel(5, 1024, 0, 1024);
    int32_t a = c6 < 0 ? -c6 : c6;
    // Y is the magnitude of channel index 5, reduced as the throttle field rises above 218: at
    // 511, a magnitude of 1000 loses 160 and is sent as 840.
    if (frame == 1) {
        *x = 0;
        *y = throttle <= 218 ? a : a - 16 * a * (throttle - 218) / 29300;
    } else if (frame == 2) {
        *x = z;
        *y = 512;
    }
    wk.packet[7] = static_cast<uint8_t>((t <= 0 ? 0x20 : 0) | (c6 < 0 ? 4 : 0));
    wk.packet[8] = 0;
}

void build_data_pkt_2601() {
    uint8_t *p = wk.packet;
    // X and Y mean something different in each of three successive frames; the frame number
    // travels in the low bits of byte 9.
    const int frame = wk.pkt_num % 3;
    p[4] = 0;
    for (int i = 0; i < 4; i++) {
        int32_t v = get_channel(i, 400, 0, 511);
        int32_t a = v < 0 ? -v : v;
        p[i] = static_cast<uint8_t>(a);
        // Two bits per channel, sign then ninth magnitude bit. A first channel of -400 gives byte
        // 0x90 and sets both bits, 0xC0.
        p[4] |= static_cast<uint8_t>(((v < 0 ? 2 : 0) | ((a >> 8) & 1)) << (6 - 2 * i));
    }
    int32_t x = 512, y = 512;
    if (frame == 0) {
        x = get_channel(6, 512, 512, 512);
        y = 0;
    }
    switch (Model.protocol_opts[OPT_CHAN_MODE]) {
        case MODE_HELI: channels_heli_2601(frame, &x, &y); break;
        case MODE_6PLUS1: channels_6plus1_2601(frame, &x, &y); break;
        default: channels_5plus1_2601(frame, &x, &y); break;
    }
    // The fields have ten bits, while get_channel can return 1024 here, which would otherwise be
    // sent as 0.
    if (x > 1023) x = 1023;
    if (y > 1023) y = 1023;
    p[5] = static_cast<uint8_t>(y);
    p[6] = static_cast<uint8_t>(x);
    // Must come after the mode function, which assigns the whole of byte 8.
    if (get_channel(4, 400, 0, 511) > 0) p[8] |= 1;
    p[9] = static_cast<uint8_t>(((y >> 8) & 3) << 6 | ((x >> 8) & 3) << 4 | 0x04 | frame);
    add_identity();
    p[13] = 0xFF;
    add_pkt_crc(0x3A);
}

void end_bind() {
    // The sticks can end a bind early; a count left above 0 would keep build_2601_or_2401 sending
    // bind packets.
    wk.bind_counter = 0;
    PROTOCOL_SetBindState(0);
}

void WK_BuildPacket_2801() {
    switch (wk.state) {
        case WK_BIND:
            build_bind_pkt(init_2801);
            // The packet is already built, so the call that ends the bind still sends a bind
            // packet. The count goes down first, whether or not the sticks have moved.
            if (--wk.bind_counter == 0 || PROTOCOL_SticksMoved(0)) {
                end_bind();
                wk.state = WK_DATA;
            }
            break;
        case WK_BEACON:
            build_beacon_pkt_2801();
            wk.state = WK_DATA;
            // Counted down only after the beacon is built, because the builder reads the count to
            // choose its bind marker.
            if (wk.bind_counter != 0 && --wk.bind_counter == 0) PROTOCOL_SetBindState(0);
            break;
        default:
            build_data_pkt_2801();
            wk.state++;
            break;
    }
    // The packet just built keeps the old number; wk_cb tests the new one, so the channel changes
    // after packets 3, 7 and 11.
    wk.pkt_num = (wk.pkt_num + 1) % PACKETS_PER_CYCLE;
}

// Here bind_counter alone chooses between bind and data; wk.state plays no part for these two
// protocols.
void build_2601_or_2401(const uint8_t *init, void (*build_data)()) {
    if (wk.bind_counter != 0) {
        wk.bind_counter--;
        build_bind_pkt(init);
        if (wk.bind_counter == 0 || PROTOCOL_SticksMoved(0)) end_bind();
    } else {
        build_data();
    }
    wk.pkt_num = (wk.pkt_num + 1) % PACKETS_PER_CYCLE;
}

void WK_BuildPacket_2601() { build_2601_or_2401(init_2601, build_data_pkt_2601); }
void WK_BuildPacket_2401() { build_2601_or_2401(init_2401, build_data_pkt_2401); }

// Timer callback in two alternating halves whose returned delays, 1600 and 1200 µs, add up to the
// 2800 µs packet period. A change to one needs the opposite change to the other.
uint16_t wk_cb() {
    if (wk.txState == 0) {
        wk.txState = 1;
        switch (Model.protocol) {
            case PROTOCOL_WK2801: WK_BuildPacket_2801(); break;
            case PROTOCOL_WK2601: WK_BuildPacket_2601(); break;
            default: WK_BuildPacket_2401(); break;
        }
        CYRF_WriteDataPacket(wk.packet);
        return 1600;
    }
    wk.txState = 0;
    CYRF_PollTransmit(21);
    // The change waits for the second half, so the radio is not retuned in the same step that
    // starts the packet.
    if (wk.pkt_num % 4 == 0) {
        wk.radio_ch_ptr = wk.radio_ch_ptr == &wk.radio_ch[2] ? wk.radio_ch : wk.radio_ch_ptr + 1;
        CYRF_ConfigRFChannel(*wk.radio_ch_ptr);
        CYRF_WriteRegister(CYRF_REG_TX_CFG, tx_power_config());
    }
    return 1200;
}

void initialize() {
    // Stopped first so that wk_cb cannot run on half-prepared state; it is started again as the
    // last step.
    CLOCK_StopTimer();
    CYRF_Reset();
    cyrf_init();
    CYRF_SetTxRxMode(RADIO_TX);
    // Must precede the ID below, which mixes in the chosen channels when the model has no fixed
    // ID.
    set_radio_channels();
    wk.pkt_num = wk.txState = wk.last_beacon = 0;

    const uint32_t fixed = Model.fixed_id;
    if (fixed) {
        wk.fixed_id = id_from_fixed(fixed);
    } else {
        uint8_t m[6];
        CYRF_GetMfgData(m);
        // Folds the six manufacturing bytes into three and mixes in the channels, so the ID
        // changes if a later survey picks others.
        wk.fixed_id = uint32_t(wk.radio_ch[0] ^ m[0] ^ m[3]) << 16 |
                      uint32_t(wk.radio_ch[1] ^ m[1] ^ m[4]) << 8 |
                      uint32_t(wk.radio_ch[2] ^ m[2] ^ m[5]);
    }
    if (Model.protocol == PROTOCOL_WK2401) wk.fixed_id |= 1;

    // Only this combination starts with data at once. A WK2601 or WK2401 binds at each start, even
    // with a fixed ID.
    if (Model.protocol == PROTOCOL_WK2801 && fixed) {
        wk.state = WK_DATA;
        wk.bind_counter = 0;
    } else {
        wk.state = WK_BIND;
        wk.bind_counter = 3;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    }
    CYRF_ConfigRFChannel(*wk.radio_ch_ptr);
    CLOCK_StartTimer(2800, wk_cb);
}

// A WK2801 with a fixed ID announces the bind in its next beacon.
void wk_bind() {
    if (Model.protocol != PROTOCOL_WK2801 || Model.fixed_id == 0) return;
    // Worked out afresh, so that a fixed ID edited since the start is the one announced.
    wk.fixed_id = id_from_fixed(Model.fixed_id);
    // A count of one gives exactly one beacon marked 0xE4; WK_BuildPacket_2801 then clears the
    // bind state.
    wk.bind_counter = 1;
    PROTOCOL_SetBindState(BIND_TIME_MS);
}
}  // namespace

intptr_t WK2x01_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(); return 0;
        case PCMD_BIND: wk_bind(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK:
        case PCMD_CURRENT_ID: return 0;
        // Must agree with the choice in initialize: 0 exactly where the start skips the bind.
        case PCMD_AUTOBIND: return Model.protocol == PROTOCOL_WK2801 && Model.fixed_id ? 0 : 1;
        case PCMD_GET_OPTIONS:
        case PCMD_MAX_CHANNELS:
        case PCMD_DEFAULT_CHANNELS:
        case PCMD_TELEM_STATE: return PROTOCOL_RowAnswer(Model.protocol, cmd);
        default: return 0;
    }
}
