// Bugs3 quadcopters on the A7105: four sticks and six switch flags in a 22-byte packet over a
// fixed list of 16 channels, two packets per channel, a reply after every packet with signal
// strength and a low-battery flag, arming by a toggle of channel 5. The bind learns the
// receiver's ID and keeps the radio ID it maps to as the model's fixed ID.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/arming.h"
#include "protocol/packet_math.h"
#include "protocol/protocol.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/a7105_setup.h"

namespace {

// Index into Model.protocol_opts; the callback rereads this value on every call, so tuning takes
// effect while the model runs.
enum Option : int { OPT_FREQ_TUNE };

constexpr int PACKET_SIZE = 22;
constexpr int REPLY_SIZE = 16;
constexpr int NUM_HOPS = 16;
constexpr uint32_t BIND_ID = 0xAC59A453;
// Start value of the XOR that build_packet takes over bytes 1 to 21 and stores in byte 0.
constexpr uint8_t CHECK_INIT = 0x6D;

// Set in the mode register while a reception is still unfinished. If it is still set when the
// listen time is over, no reply has come.
constexpr uint8_t MODE_BUSY = 0x01;

// The order matters: the listen step moves on with state++, so each RECEIVE must directly follow
// its LISTEN.
enum Step : uint8_t { BIND_SEND, BIND_LISTEN, BIND_RECEIVE, DATA_SEND, DATA_LISTEN, DATA_RECEIVE };

constexpr uint16_t SEND_TIME = 1400;     // µs
constexpr uint16_t LISTEN_TIME = 1700;   // µs
constexpr uint16_t RECEIVE_TIME = 2000;  // µs

// clang-format off
constexpr uint8_t channel_rows[2][NUM_HOPS] = {
    {0x1D, 0x3B, 0x4D, 0x29, 0x11, 0x2D, 0x0B, 0x3D, 0x59, 0x48, 0x17, 0x41, 0x23, 0x4E, 0x2A, 0x63},
    {0x4B, 0x19, 0x35, 0x1E, 0x63, 0x0F, 0x45, 0x21, 0x51, 0x3A, 0x5D, 0x25, 0x0A, 0x44, 0x61, 0x27},
};

// Start values, loaded before calibration. The FIFO length, the receive channel and the VCO
// registers are rewritten later, by the send and listen steps and by a7105_calibrate.
constexpr A7105Reg bugs3_regs[] = {
    {0x01, 0x42}, {0x02, 0x00}, {0x03, 0x15}, {0x04, 0x00}, {0x07, 0x00}, {0x08, 0x00},
    {0x09, 0x00}, {0x0A, 0x00}, {0x0D, 0x05}, {0x0E, 0x01}, {0x0F, 0x50}, {0x10, 0x9E},
    {0x11, 0x4B}, {0x12, 0x00}, {0x13, 0x02}, {0x14, 0x16}, {0x15, 0x2B}, {0x16, 0x12},
    {0x17, 0x40}, {0x18, 0x62}, {0x19, 0x80}, {0x1A, 0x80}, {0x1B, 0x00}, {0x1C, 0x0A},
    {0x1D, 0x32}, {0x1E, 0xC3}, {0x1F, 0x0F}, {0x20, 0x16}, {0x21, 0x00}, {0x22, 0x00},
    {0x24, 0x00}, {0x25, 0x00}, {0x26, 0x3B}, {0x27, 0x00}, {0x28, 0x0B}, {0x29, 0x47},
    {0x2A, 0x80}, {0x2B, 0x03}, {0x2C, 0x01}, {0x2D, 0x45}, {0x2E, 0x18}, {0x2F, 0x00},
    {0x30, 0x01}, {0x31, 0x0F},
};

constexpr uint8_t most_popular_01_cycle[16] = {
    0x52, 0xAC, 0x59, 0xA4, 0x53, 0xAB, 0x57, 0xA9, 0x56, 0xA5, 0x5B, 0xA7, 0x5D, 0xA6, 0x58, 0xAD,
};
// 37 entries because the highest index most_popular_67 forms is 2 * 15 + 6 = 36.
constexpr uint8_t most_popular_67_cycle[37] = {
    0x34, 0xC5, 0x6A, 0xB4, 0x29, 0xD5, 0x2C, 0xD3, 0x91, 0xB3, 0x6C, 0x49, 0x52, 0x9C, 0x4D, 0x65,
    0xC3, 0x4A, 0x5B, 0xD6, 0x92, 0x6D, 0x94, 0xA6, 0x55, 0xCD, 0x2B, 0x9A, 0x36, 0x95, 0x4B, 0xD4,
    0x35, 0x8D, 0x96, 0xB2, 0xA3,
};
// Receiver IDs that do not follow the computed mapping. Entry i belongs to entry i of
// irregular_values, so the two tables must be changed together, along with the count of 22 in
// rxid_to_radioid.
constexpr uint16_t irregular_keys[22] = {
    0x046B, 0x0507, 0x0B1A, 0x123C, 0x14BF, 0x2D4A, 0x3342, 0x35F5, 0x50AF, 0x59BF, 0x61AF,
    0x61EC, 0x6E5C, 0x821D, 0x8A24, 0x8BB5, 0x9363, 0x9D68, 0xAA94, 0xB5CC, 0xC2CC, 0xFFFF,
};
constexpr uint32_t irregular_values[22] = {
    0x52D6926D, 0xA586DA34, 0x5329D52C, 0xA66C4952, 0x536C4952, 0x524A5BD6, 0x534D65C3, 0xA9D391B3,
    0x5249529C, 0xA555CD2B, 0xAC9A3695, 0x58D391B3, 0xA791B36C, 0x53926D94, 0xA7926D94, 0xA72CD391,
    0xA9B429D5, 0x5629D52C, 0xAD2B9A36, 0xA74D65C3, 0x526D94A6, 0xAD96B2A3,
};
// clang-format on

struct Bugs3State {
    uint8_t state;
    uint32_t radio_id;
    const uint8_t *channels;  // the channel list of the address set in use
    uint8_t channel_idx;
    // Only its parity is used: it sets the alternating bit of byte 4 and decides when to hop. The
    // wrap from 255 to 0 keeps the parity right.
    uint8_t packet_count;
    ArmToggle arm;
    // The offset last written to the chip; the callback compares the option with it and writes
    // only on a change.
    int16_t freq_offset;
    // Tells bugs3_init, which takes no argument, which ID to load.
    bool binding;
    // Shared by sending and receiving. A reply must be evaluated before the next build_packet,
    // which clears the buffer.
    uint8_t packet[PACKET_SIZE];
};
Bugs3State bugs;

int16_t option(int n) { return Model.protocol_opts[n]; }

// Row 0 is the bind set, row 1 the data set. Row 1 reads Model.fixed_id, so a newly learned ID
// must be stored there before the call.
void set_radio_data(int row) {
    bugs.radio_id = row == 0 ? BIND_ID : Model.fixed_id;
    bugs.channels = channel_rows[row];
}

uint8_t current_channel() { return bugs.channels[bugs.channel_idx]; }

// Of the two calibrated bands, the one farther from the middle band.
void a7105_SetVCOBand(uint8_t band1, uint8_t band2) {
    // Distance from band 4. Bands 2 and 5 give 2 and 1, so band 2 is taken; on a tie the first
    // band is.
    int d1 = band1 > 4 ? band1 - 4 : 4 - band1;
    int d2 = band2 > 4 ? band2 - 4 : 4 - band2;
    A7105_WriteReg(A7105_VCO_BAND, static_cast<uint8_t>((d1 >= d2 ? band1 : band2) | 0x08));
}

int a7105_calibrate() {
    if (!A7105_CalibrateIF(false)) return 0;
    A7105_WriteReg(A7105_VCO_CURRENT, 0x13);
    A7105_WriteReg(A7105_VCO_DEVIATION, 0x3B);
    // A negative result needs its own test, since the fail bit means something only in a result of
    // zero or more. The band itself is in the low three bits.
    int b1 = A7105_CalibrateVCO(0x00);
    if (b1 < 0 || (b1 & A7105_VCO_CAL_FAIL)) return 0;
    int b2 = A7105_CalibrateVCO(0xA0);
    if (b2 < 0 || (b2 & A7105_VCO_CAL_FAIL)) return 0;
    a7105_SetVCOBand(static_cast<uint8_t>(b1 & 7), static_cast<uint8_t>(b2 & 7));
    return 1;
}

// Returns 0 as soon as calibration fails, so the ID and the frequency offset are written only to a
// calibrated chip. A7105_SetupUntilReady gets this function as its setup routine.
int bugs3_init() {
    A7105_WritePairs(bugs3_regs, sizeof bugs3_regs / sizeof bugs3_regs[0]);
    A7105_Strobe(A7105_STANDBY);
    if (!a7105_calibrate()) return 0;
    A7105_SetTxRxMode(RADIO_TX);
    bugs.freq_offset = option(OPT_FREQ_TUNE);
    A7105_AdjustLOBaseFreq(bugs.freq_offset);
    A7105_WriteID(bugs.binding ? BIND_ID : Model.fixed_id);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

// A centred stick gives 400 and the result stays within 0 to 800; a negative scale reverses the
// stick.
int32_t get_channel(int ch, int32_t scale) {
    return PKT_ScaleChannel(Channels[ch], 400, scale, 0, 800);
}

void build_packet(bool bind) {
    // Taken before ARMING_Check, so the packet in which arming changes still uses the earlier
    // state for its sticks, while byte 5 already carries the new flags.
    bool force = bind || !bugs.arm.armed;
    // Bit 6 alternates from packet to packet: 0x00 for an even count, 0x40 for an odd one.
    uint8_t c = static_cast<uint8_t>((bugs.packet_count & 1) << 6);
    int32_t s1 = get_channel(0, -400), s2 = get_channel(1, -400);
    int32_t s3 = get_channel(2, 400), s4 = get_channel(3, -400);
    uint8_t *p = bugs.packet;
    std::memset(p, 0, PACKET_SIZE);
    ARMING_Check(&bugs.arm, Channels[4]);
    p[1] = 0x76;
    p[2] = 0x71;
    p[3] = 0x94;
    if (bind) {
        p[4] = c | 0x80;
        p[5] = bugs.arm.flags | 0x02;
    } else {
        p[4] = c | 0x04 | (Channels[6] > 0 ? 0x08 : 0) | (Channels[7] > 0 ? 0x01 : 0) |
               (Channels[8] > 0 ? 0x02 : 0);
        p[5] = bugs.arm.flags | 0x02 | (Channels[5] > 0 ? 0x80 : 0) | (Channels[9] > 0 ? 0x04 : 0);
    }
    if (force) {
        // 100 is a centred stick, 400 >> 2; throttle goes to its minimum of 0 instead.
        p[6] = p[7] = p[9] = 100;
        p[8] = 0;
    } else {
        p[6] = static_cast<uint8_t>(s1 >> 2);
        p[7] = static_cast<uint8_t>(s2 >> 2);
        p[8] = static_cast<uint8_t>(s3 >> 2);
        p[9] = static_cast<uint8_t>(s4 >> 2);
    }
    p[10] = p[11] = p[12] = p[13] = 100;
    // The two low bits that the bytes above drop. A value of 401 gives 401 >> 2 = 100 there and
    // 401 & 3 = 1 here.
    p[14] = static_cast<uint8_t>((s1 & 3) << 6 | (s2 & 3) << 4 | (s3 & 3) << 2 | (s4 & 3));
    // Coarse copies of three sticks, shifted up by 14: 0 to 800 becomes 14 to 114, and centre is
    // 400 / 8 + 14 = 64. Throttle has none; its place holds the constant 0x40.
    p[16] = static_cast<uint8_t>((s1 >> 3) + 14);
    p[17] = static_cast<uint8_t>((s2 >> 3) + 14);
    p[18] = 0x40;
    p[19] = static_cast<uint8_t>((s4 >> 3) + 14);
    // Must come last, since it covers all the other bytes, including those left at zero by memset.
    p[0] = PKT_Xor(&p[1], PACKET_SIZE - 1, CHECK_INIT);
}

void increment_counts() {
    // Hops when the new count is even: 0 to 1 stays on the channel, 1 to 2 moves on. The mask 0x0F
    // wraps the index and fits only a list of 16.
    if (++bugs.packet_count % 2 == 0) bugs.channel_idx = (bugs.channel_idx + 1) & 0x0F;
}

void update_telemetry() {
    TELEMETRY_SetValue(TLM_FRSKY_RSSI, bugs.packet[3]);
    // The reply has only a flag for the battery, so one of two fixed values is reported.
    TELEMETRY_SetValue(TLM_FRSKY_VOLT1, bugs.packet[10] == 0xFF ? 840 : 600);
}

uint8_t most_popular_67(uint8_t x) {
    // 0 and 1 need fixed answers: the formula below would give k = -1 for x = 1, an index before
    // the table.
    if (x == 0) return 0xD2;
    if (x == 1) return 0xDA;
    // The high digit moves the start by two entries and the low digit runs through seven, so
    // digits 2 and 9 give the same entry. For x = 0x25 the index is 2 * 2 + 3 = 7, which holds
    // 0xD3.
    int n = x & 0x0F;
    if (n <= 1) {
        // Low digits 0 and 1 continue the run of the row before. x = 0x21 gives k = 3, used as it
        // is; x = 0x20 gives k = 2, which is even and becomes index 9.
        int k = 2 * (x >> 4) + n - 2;
        return most_popular_67_cycle[k & 1 ? k : k + 7];
    }
    return most_popular_67_cycle[2 * (x >> 4) + (n - 2) % 7];
}

// The position one step down the cycle of the next table.
uint8_t previous(uint8_t x) { return static_cast<uint8_t>((x & 7) == 1 ? x - 8 : x - 1); }

uint8_t most_popular_45(uint8_t x) {
    // 0 and 1 must be caught before previous(), which has no earlier position for them and would
    // wrap round.
    if (x == 0) return 0xA3;
    if (x == 1) return 0x86;
    return most_popular_67(previous(x));
}

// Two steps down the cycle, one here and one in most_popular_45. For x = 0x0A that is 9, then 1,
// so the result is most_popular_67(1) = 0xDA.
uint8_t most_popular_23(uint8_t x) {
    if (x == 0) return 0xB2;
    if (x == 1) return 0xCB;
    return most_popular_45(previous(x));
}

uint32_t most_popular(int a) {
    // Position 128 is skipped, so inputs 0 to 254 become 0 to 127 and 129 to 255. An input of 10
    // gives 0x5BDA34C5: 0x5B from the first table, then 0xDA, 0x34 and 0xC5.
    auto x = static_cast<uint8_t>(a >= 128 ? a + 1 : a);
    return static_cast<uint32_t>(most_popular_01_cycle[x & 0x0F]) << 24 | most_popular_23(x) << 16 |
           most_popular_45(x) << 8 | most_popular_67(x);
}

// The neighbouring remainder's most popular ID: the next one up to 126, the one before from 129
// on. 127 and 128 share a fixed value.
uint32_t second_most_popular(int r) {
    if (r <= 126) return most_popular(r + 1);
    if (r <= 128) return 0x52D6926D;
    return most_popular(r - 1);
}

uint32_t rxid_to_radioid(uint16_t rxid) {
    uint8_t hi = rxid >> 8, lo = rxid & 0xFF;
    // Decides by the sum of the two bytes. Below 0x8000, first holds when hi + lo reaches 0x80:
    // 0x4050 sums to 0x90 and passes, 0x1234 sums to 0x46 and does not.
    bool first = rxid & 0x8000 ? static_cast<uint8_t>(0xFF - lo) >= static_cast<uint8_t>(hi - 0x7F)
                               : lo >= static_cast<uint8_t>(0x80 - hi);
    for (int i = 0; i < 22; i++) {
        if (irregular_keys[i] == rxid) return irregular_values[i];
    }
    // 256 leaves remainder 1, so this equals the byte sum modulo 255. For 0x1234 it is 70, and as
    // first is false the result is most_popular(71).
    int r = rxid % 255;
    return first ? most_popular(r) : second_most_popular(r);
}

uint16_t send(Step next) {
    bugs.state = next;
    // Needed for every packet, because the listen step has set the FIFO to the shorter reply.
    A7105_WriteReg(A7105_REG_FIFO_I, PACKET_SIZE - 1);
    A7105_WriteData(bugs.packet, PACKET_SIZE, current_channel());
    return SEND_TIME;
}

// One step per call, and the return value is the wait until the next. A packet takes three calls:
// send, listen, receive.
uint16_t bugs3_cb() {
    if (option(OPT_FREQ_TUNE) != bugs.freq_offset) {
        bugs.freq_offset = option(OPT_FREQ_TUNE);
        A7105_AdjustLOBaseFreq(bugs.freq_offset);
    }
    switch (bugs.state) {
        case BIND_SEND:
            build_packet(true);
            A7105_Strobe(A7105_STANDBY);
            return send(BIND_LISTEN);
        case BIND_LISTEN:
        case DATA_LISTEN:
            A7105_SetTxRxMode(RADIO_RX);
            // The receiver is tuned two channels below the one just sent on, for example 0x1B for
            // 0x1D. The lowest list entry is 0x0A, so this cannot go below zero.
            A7105_WriteReg(A7105_REG_PLL_I, static_cast<uint8_t>(current_channel() - 2));
            A7105_WriteReg(A7105_REG_FIFO_I, REPLY_SIZE - 1);
            A7105_Strobe(A7105_RX);
            // Only after the channel has been used above; earlier, every second reply would be
            // awaited on the next channel.
            increment_counts();
            bugs.state++;
            return LISTEN_TIME;
        case BIND_RECEIVE: {
            // Read before the strobe, which ends reception and with it the meaning of the busy
            // bit.
            uint8_t mode = A7105_ReadReg(A7105_REG_MODE);
            A7105_Strobe(A7105_STANDBY);
            A7105_SetTxRxMode(RADIO_TX);
            A7105_Strobe(A7105_STANDBY);
            if (mode & MODE_BUSY) {
                bugs.state = BIND_SEND;  // no reply: the buffer holds nothing of the receiver's
                return RECEIVE_TIME;
            }
            A7105_ReadData(bugs.packet, REPLY_SIZE);
            uint32_t radio_id =
                rxid_to_radioid(static_cast<uint16_t>(bugs.packet[1] << 8 | bugs.packet[2]));
            // Stored first, because set_radio_data(1) copies it and picks the data channels. The
            // chip then gets the new ID in place of BIND_ID, and the counters restart at the first
            // data channel.
            Model.fixed_id = radio_id;
            set_radio_data(1);
            A7105_WriteID(radio_id);
            PROTOCOL_SetBindState(0);
            bugs.state = DATA_SEND;
            bugs.packet_count = bugs.channel_idx = 0;
            return RECEIVE_TIME;
        }
        case DATA_SEND:
            // Set before each data packet, so a power change in the model takes effect with the
            // next one.
            A7105_SetPower(static_cast<uint8_t>(Model.tx_power));
            build_packet(false);
            return send(DATA_LISTEN);
        case DATA_RECEIVE: {
            uint8_t mode = A7105_ReadReg(A7105_REG_MODE);
            A7105_Strobe(A7105_STANDBY);
            A7105_SetTxRxMode(RADIO_TX);
            // Without a reply the telemetry values stay as they were, and sending goes on either
            // way.
            if (!(mode & MODE_BUSY)) {
                A7105_ReadData(bugs.packet, REPLY_SIZE);
                update_telemetry();
            }
            bugs.state = DATA_SEND;
            return RECEIVE_TIME;
        }
        default: bugs.state = DATA_SEND; return RECEIVE_TIME;
    }
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    // Has to be set before A7105_SetupUntilReady runs bugs3_init, which selects the ID by it.
    bugs.binding = bind;
    if (bind) {
        set_radio_data(0);
        bugs.state = BIND_SEND;
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        set_radio_data(1);
        bugs.state = DATA_SEND;
    }
    A7105_SetupUntilReady(bugs3_init);
    // The counters and the arming state are set before the timer starts, as the first callback
    // already builds a packet from them.
    bugs.channel_idx = bugs.packet_count = 0;
    ARMING_Start(&bugs.arm, Channels[4]);
    CLOCK_StartTimer(100, bugs3_cb);
}
}  // namespace

intptr_t BUGS3_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        // The timer goes first so that no callback uses the chip during the reset; the answer is 1
        // if the chip responds and -1 if not.
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return A7105_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_BUGS3, cmd);
    }
}
