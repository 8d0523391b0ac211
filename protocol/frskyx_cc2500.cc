// FrSky X, the two-way FrSky protocol on the CC2500: 16 channels of 12 bits, eight per packet in
// alternating halves, hopping over 47 channels with a per-transmitter step, failsafe values at
// intervals, and a downlink carrying link quality, receiver voltage and a Smart Port stream.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/frsky_common.h"
#include "protocol/protocol.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/cc2500_cal.h"

namespace {

// The position of an entry is its index in Model.protocol_opts, so the order must not change.
enum Option { OPT_FAILSAFE, OPT_AD2GAIN, OPT_FREQ_FINE, OPT_FORMAT, OPT_RSSI_CHAN };
enum FailsafeOption : int16_t { FS_HOLD = 0, FS_NOPULSE = 1, FS_RX = 2 };
enum FormatOption : int16_t { FORMAT_FCC = 0, FORMAT_EU = 1 };

constexpr int NUM_HOPS = 47;
// The calibration table has one entry behind the hops, for the channel used while binding.
constexpr int BIND_INDEX = NUM_HOPS;  // channel 0
constexpr int MAX_CHANNELS = 16;
constexpr int PACKET_SIZE = 35;
constexpr int DOWNLINK_SIZE = 17;  // 15 bytes and the chip's two status bytes
constexpr uint8_t BIND_ADDR = 0x03;
constexpr uint32_t BIND_FOREVER = 0xFFFFFFFF;
constexpr uint32_t CALIBRATION_WAIT_US = 900;

// Steps of the callback; the receiver's frame is 9 ms, as long as one bind packet.
enum State : uint32_t {
    BIND = 0,  // 0..49
    BIND_DONE = 50,
    DATA_SEND = 51,
    DATA_RX_MODE = 52,
    DATA_RX_ON = 53,
    DATA_RX_READ = 54,
};
constexpr uint16_t BIND_PERIOD_US = 9000;
constexpr uint16_t BIND_DONE_US = 100;
// The four data delays must add up to the receiver's frame: 5200 + 200 + 3100 + 500 = 9000 µs.
constexpr uint16_t SEND_US = 5200;
constexpr uint16_t RX_MODE_US = 200;
constexpr uint16_t RX_ON_US = 3100;
constexpr uint16_t RX_READ_US = 500;
constexpr uint32_t START_DELAY_US = 10000;

// Bind packets send this table to the receiver in groups of five, and both sides then refer to a
// hop by its index, so order and values are part of the protocol.
constexpr uint8_t hop_data[NUM_HOPS] = {
    0x02, 0xd4, 0xbb, 0xa2, 0x89, 0x70, 0x57, 0x3e, 0x25, 0x0c, 0xde, 0xc5, 0xac, 0x93, 0x7a, 0x61,
    0x48, 0x2f, 0x16, 0xe8, 0xcf, 0xb6, 0x9d, 0x84, 0x6b, 0x52, 0x39, 0x20, 0x07, 0xd9, 0xc0, 0xa7,
    0x8e, 0x75, 0x5c, 0x43, 0x2a, 0x11, 0xe3, 0xca, 0xb1, 0x98, 0x7f, 0x66, 0x4d, 0x34, 0x1b,
};

// Registers that differ between the formats: register, FCC value, EU value.
constexpr uint8_t format_regs[][3] = {
    {0x02, 0x06, 0x06}, {0x00, 0x06, 0x06}, {0x17, 0x0C, 0x0E}, {0x18, 0x18, 0x18},
    {0x06, 0x1E, 0x23}, {0x07, 0x04, 0x04}, {0x08, 0x01, 0x01}, {0x3E, 0xFF, 0xFF},
    {0x0B, 0x0A, 0x08}, {0x0C, 0x00, 0x00}, {0x0D, 0x5C, 0x5C}, {0x0E, 0x76, 0x80},
    {0x0F, 0x27, 0x00}, {0x10, 0x7B, 0x7B}, {0x11, 0x61, 0xF8}, {0x12, 0x13, 0x03},
    {0x13, 0x23, 0x23}, {0x14, 0x7A, 0x7A}, {0x15, 0x51, 0x53},
};
constexpr uint8_t shared_regs[][2] = {
    {0x19, 0x16}, {0x1A, 0x6C}, {0x1B, 0x43}, {0x1C, 0x40}, {0x1D, 0x91}, {0x21, 0x56},
    {0x22, 0x10}, {0x23, 0xA9}, {0x24, 0x0A}, {0x25, 0x00}, {0x26, 0x11}, {0x29, 0x59},
    {0x2C, 0x88}, {0x2D, 0x31}, {0x2E, 0x0B}, {0x03, 0x07}, {0x09, 0x00},
};

// CRC-16 of the bit-reversed CCITT polynomial, table-driven.
constexpr uint16_t crc_entry(uint16_t i) {
    uint16_t v = i;
    // Eight right shifts, each with the polynomial folded in when a 1 falls out: entry 1 becomes
    // 0x8408 after the first step and 0x1189 after the eighth.
    for (int bit = 0; bit < 8; bit++) v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
    return v;
}
// Built by the compiler, so the table costs no time at start.
struct CrcTable {
    uint16_t t[256];
    constexpr CrcTable() : t() {
        for (int i = 0; i < 256; i++) t[i] = crc_entry(static_cast<uint16_t>(i));
    }
};
constexpr CrcTable CRCTable;

// The receiver simulated on the desktop: recorded downlink frames. Bytes 1, 2 become this
// transmitter's ID and bytes 13, 14 the frame's CRC when a frame is played.
constexpr uint8_t telem_test[19][DOWNLINK_SIZE] = {
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x88, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0xd3, 0xba, 0x56, 0xc4,
     0x28},
    {0x0e, 0x20, 0xe6, 0x02, 0xa7, 0x10, 0x06, 0x7e, 0x1a, 0x10, 0x10, 0x01, 0x2d, 0x7f, 0x18, 0xea,
     0x48},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x21, 0x06, 0xff, 0xff, 0xff, 0x7e, 0x1a, 0x10, 0x91, 0xbb, 0xe4,
     0xb3},
    {0x0e, 0x20, 0xe6, 0x02, 0xbf, 0x32, 0x06, 0x03, 0xf1, 0xd3, 0x00, 0x00, 0x00, 0x8e, 0xad, 0xca,
     0xd3},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x03, 0x06, 0x7e, 0x1a, 0x10, 0x10, 0x01, 0xd3, 0x25, 0xc3, 0xe5,
     0x2a},
    {0x0e, 0x20, 0xe6, 0x02, 0xcb, 0x10, 0x06, 0x00, 0x00, 0x00, 0x7e, 0x1a, 0x10, 0x6a, 0x1a, 0xb3,
     0xb5},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x21, 0x06, 0x10, 0x01, 0xd3, 0x00, 0x00, 0x00, 0xc9, 0x10, 0x58,
     0x0e},
    {0x0e, 0x20, 0xe6, 0x02, 0xd0, 0x32, 0x06, 0x7e, 0x1a, 0x10, 0x03, 0x01, 0xd3, 0xd9, 0x44, 0x7a,
     0xd1},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x03, 0x06, 0x00, 0x00, 0x00, 0x7e, 0x1a, 0x10, 0xb1, 0x20, 0xe1,
     0xff},
    {0x0e, 0x20, 0xe6, 0x02, 0xd5, 0x10, 0x06, 0x10, 0x01, 0xd3, 0x00, 0x00, 0x00, 0x8c, 0xc9, 0xc0,
     0x26},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x21, 0x06, 0x7e, 0x1a, 0x10, 0x28, 0x00, 0x05, 0x05, 0x58, 0x90,
     0x3c},
    {0x0e, 0x20, 0xe6, 0x02, 0xd7, 0x32, 0x06, 0x00, 0x00, 0x00, 0x7e, 0x1a, 0x10, 0xc6, 0x72, 0x05,
     0x3c},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x03, 0x06, 0x10, 0x01, 0xd2, 0x00, 0x00, 0x00, 0xa9, 0x8b, 0x08,
     0xcf},
    {0x0e, 0x20, 0xe6, 0x02, 0xda, 0x10, 0x06, 0x7e, 0x1a, 0x10, 0x10, 0x01, 0xd3, 0x02, 0x6a, 0x58,
     0x0e},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x21, 0x06, 0x00, 0x00, 0x00, 0x7e, 0x1a, 0x10, 0x91, 0xbb, 0x7a,
     0xd1},
    {0x0e, 0x20, 0xe6, 0x02, 0xdb, 0x32, 0x06, 0x10, 0x01, 0xd3, 0x00, 0x00, 0x00, 0xc6, 0x72, 0xe1,
     0xff},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x03, 0x06, 0x7e, 0x1a, 0x10, 0x10, 0x01, 0xd3, 0x25, 0xc3, 0xc0,
     0x26},
    {0x0e, 0x20, 0xe6, 0x02, 0xda, 0x10, 0x06, 0x00, 0x00, 0x00, 0x7e, 0x1a, 0x10, 0x96, 0x89, 0x90,
     0x3c},
    {0x0e, 0x20, 0xe6, 0x02, 0x2d, 0x21, 0x06, 0x10, 0x01, 0xd3, 0x00, 0x00, 0x00, 0xc9, 0x10, 0x05,
     0x3c},
};
constexpr int NUM_TELEM_TEST = 19;

struct FrskyXState {
    uint8_t packet[PACKET_SIZE];
    uint8_t rx[PACKET_SIZE];
    // Complete length including the length byte and the CRC: 33 bytes for EU, 30 for FCC. It must
    // equal header() + 1, because send_packet() derives the length from the packet's first byte.
    uint8_t packet_size;
    uint16_t fixed_id;
    CC2500_Cal calData[NUM_HOPS + 1];
    uint8_t chanskip;
    // Index into hop_data, 0..46, not the chip's channel number.
    uint8_t channr;
    uint8_t ctr;
    uint8_t counter_rst;
    uint8_t fine;
    // The low two bits are the number of the downlink frame wanted next. Adding 4 marks that it
    // was missed, and 8 answers a restart of the stream.
    uint8_t seq_rx_expected;
    // Stays at 8 until the receiver restarts the stream, then counts 0..3.
    uint8_t seq_tx_send;
    uint32_t state;
    uint16_t failsafe_count;
    // 0 or 8: the first channel of the half that the next packet carries.
    uint8_t chan_offset;
    // 0 when idle; bit 4 is set while a round of failsafe values is being sent, and the low bits
    // then step by 2 with each channel.
    uint8_t FS_flag;
    uint8_t failsafe_chan;
    // 0xFF means that no frame is held back; a real sequence number is 0..3, so it can never
    // match.
    uint8_t telem_save_seq;
    uint8_t telem_save_count;
    uint8_t telem_save_data[6];
    uint8_t telem_idx;
};
FrskyXState fx;

int16_t option(Option o) { return Model.protocol_opts[o]; }
int num_channels() { return Model.num_channels < MAX_CHANNELS ? Model.num_channels : MAX_CHANNELS; }

// The register shifts left although the table comes from a right-shifting polynomial. This mix is
// what the protocol uses here for both directions, so a stock CRC-16 routine gives other results.
uint16_t crc(const uint8_t *data, int len) {
    uint16_t c = 0;
    for (int i = 0; i < len; i++)
        c = static_cast<uint16_t>((c << 8) ^ CRCTable.t[((c >> 8) ^ data[i]) & 0xFF]);
    return c;
}

// CRC over bytes 3 .. size - 3 into the last two bytes, high byte first.
void add_crc() {
    // With 30 bytes the CRC covers bytes 3..27 and lands in 28 and 29; the length and the ID
    // before it are left out.
    int end = fx.packet_size - 2;
    uint16_t c = crc(&fx.packet[3], end - 3);
    fx.packet[end] = static_cast<uint8_t>(c >> 8);
    fx.packet[end + 1] = static_cast<uint8_t>(c);
}

uint8_t header() { return option(OPT_FORMAT) == FORMAT_EU ? 0x20 : 0x1D; }

// Needs fx.fine to be set. All 47 hops and the bind channel are calibrated once here, so that a
// hop later only has to write back stored values.
void frskyX_init() {
    CC2500_Reset();
    int eu = option(OPT_FORMAT) == FORMAT_EU ? 2 : 1;
    for (const auto &r : format_regs) CC2500_WriteReg(r[0], r[eu]);
    for (const auto &r : shared_regs) CC2500_WriteReg(r[0], r[1]);
    CC2500_WriteReg(CC2500_REG_FSCTRL0, fx.fine);
    CC2500_CalibrateTable(hop_data, NUM_HOPS, CALIBRATION_WAIT_US, fx.calData);
    constexpr uint8_t bind_channel = 0;
    CC2500_CalibrateTable(&bind_channel, 1, CALIBRATION_WAIT_US, &fx.calData[BIND_INDEX]);
}

// Must follow frskyX_init(), whose reset would undo these writes. It is called a second time when
// the bind ends, to change from the bind address to the transmitter's own.
void initialize_data(bool bind) {
    CC2500_WriteReg(CC2500_REG_FSCTRL0, fx.fine);
    CC2500_WriteReg(CC2500_REG_MCSM0, 0x08);
    CC2500_WriteReg(CC2500_REG_ADDR, bind ? BIND_ADDR : static_cast<uint8_t>(fx.fixed_id));
    CC2500_WriteReg(CC2500_REG_PKTCTRL1, 0x05);
}

// Takes an index 0..47 and puts back that channel's stored calibration before selecting it; the
// chip goes idle first.
void set_start(int index) {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteCal(&fx.calData[index]);
    CC2500_WriteReg(CC2500_REG_CHANNR, index == BIND_INDEX ? 0 : hop_data[index]);
}

void frskyX_build_bind_packet() {
    std::memset(fx.packet, 0, sizeof fx.packet);
    fx.packet[0] = header();
    fx.packet[1] = 0x03;
    fx.packet[2] = 0x01;
    fx.packet[3] = static_cast<uint8_t>(fx.fixed_id);
    fx.packet[4] = static_cast<uint8_t>(fx.fixed_id >> 8);
    // The 50 bind steps go through the table five times: states 0..9 give 0, 5 .. 45, and state 10
    // starts again at 0.
    int index = static_cast<int>(fx.state % 10) * 5;
    fx.packet[5] = static_cast<uint8_t>(index);
    // The last group reaches past the table: its missing entries go out as 0.
    for (int i = 0; i < 5; i++) fx.packet[6 + i] = index + i < NUM_HOPS ? hop_data[index + i] : 0;
    fx.packet[11] = 0x02;
    fx.packet[12] = 0x10;
    add_crc();
}

// Channels 0..7 give 1..2046 and channels 8..15 the same range raised by 2048, so the value itself
// tells the receiver which half it belongs to. Centre is 1024 or 3072.
uint16_t scaleForPXX(int ch, bool failsafe) {
    int count = num_channels();
    bool upper = ch > 7;
    if (ch >= count) {
        // An unused upper channel repeats the lower one eight places down, without the offset. On
        // an eight-channel model the upper slots therefore carry channels 0..7 again, which
        // doubles their update rate.
        if (upper && !failsafe) return scaleForPXX(ch - 8, false);
        return upper ? 3072 : 1024;
    }
    int32_t value;
    if (failsafe) {
        if (Model.limits[ch].flags & CH_FAILSAFE_EN) {
            value = Model.limits[ch].failsafe * 100;
        } else if (option(OPT_FAILSAFE) == FS_HOLD) {
            // Hold (2047, 4095) and no pulse (0, 2048) are codes that lie just outside the range
            // of real positions.
            return upper ? 4095 : 2047;
        } else {
            return upper ? 2048 : 0;
        }
    } else {
        value = Channels[ch];
    }
    if (!failsafe && option(OPT_RSSI_CHAN) == 1 && ch == count - 1) {
        // Bypasses the normal scaling: an RSSI of 50 gives 1050, and from 98 on the limit below
        // takes over.
        value = Telemetry.value[TLM_FRSKY_RSSI] * 21;
    } else {
        // 100 % is 10000, so full travel is 1024 ± 751: 1775 and 273.
        value = value * 751 / 10000 + 1024;
    }
    // Keeps positions off 0 and 2047, which would be read as failsafe codes.
    if (value < 1) value = 1;
    if (value > 2046) value = 2046;
    return static_cast<uint16_t>(upper ? value + 2048 : value);
}

// Runs once per packet. After more than 64 packets a round starts, on a packet with the lower
// half; each following packet then carries the next channel's failsafe value, with flags 0x10,
// 0x12, 0x14 and so on. After the last channel the flag is cleared and the count starts over.
void schedule_failsafe() {
    if (fx.FS_flag == 0 && fx.failsafe_count > 64 && fx.chan_offset == 0 &&
        option(OPT_FAILSAFE) != FS_RX) {
        fx.FS_flag = 0x10;
        fx.failsafe_chan = 0;
    } else if ((fx.FS_flag & 0x10) && fx.failsafe_chan < num_channels() - 1) {
        fx.FS_flag = static_cast<uint8_t>(((fx.FS_flag + 2) & 0x0F) | 0x10);
        fx.failsafe_chan++;
    } else if (fx.FS_flag & 0x10) {
        fx.FS_flag = 0;
        fx.failsafe_count = 0;
    }
    fx.failsafe_count++;
}

// Has side effects and must run exactly once per packet sent: it advances the failsafe round and
// switches to the other half of the channels.
void frskyX_data_frame() {
    schedule_failsafe();
    std::memset(fx.packet, 0, sizeof fx.packet);
    fx.packet[0] = header();
    fx.packet[1] = static_cast<uint8_t>(fx.fixed_id);
    fx.packet[2] = static_cast<uint8_t>(fx.fixed_id >> 8);
    fx.packet[3] = 0x02;
    // The hop index stays below 47 and so leaves the top two bits free: ctr 3 on hop 10 gives
    // 0xCA.
    fx.packet[4] = static_cast<uint8_t>((fx.ctr << 6) + fx.channr);
    fx.packet[5] = fx.counter_rst;
    fx.packet[6] = 0x10;
    // The failsafe value takes slot failsafe_chan & 7 of whichever half is being sent. Channel 1
    // follows channel 0 in an upper-half packet and sits in slot 9; its value below 2048 still
    // identifies it. -1 matches no slot.
    int fs_slot = (fx.FS_flag & 0x10) ? ((fx.failsafe_chan & 7) | fx.chan_offset) : -1;
    for (int i = 0; i < 8; i += 2) {
        uint16_t v[2];
        for (int k = 0; k < 2; k++) {
            int ch = fx.chan_offset + i + k;
            if (ch == fs_slot) {
                v[k] = scaleForPXX(fx.failsafe_chan, true);
                fx.packet[7] = fx.FS_flag;
            } else {
                v[k] = scaleForPXX(ch, false);
            }
        }
        // Two 12-bit values share three bytes: 0x400 and 0x5FF become 00 F4 5F. The eight channels
        // fill bytes 9..20.
        uint8_t *p = &fx.packet[9 + i / 2 * 3];
        p[0] = static_cast<uint8_t>(v[0]);
        p[1] = static_cast<uint8_t>(((v[0] >> 8) & 0x0F) | ((v[1] << 4) & 0xF0));
        p[2] = static_cast<uint8_t>(v[1] >> 4);
    }
    // The high nibble tells the receiver which downlink frame is wanted, the low one numbers the
    // uplink.
    fx.packet[21] = static_cast<uint8_t>((fx.seq_rx_expected << 4) | fx.seq_tx_send);
    fx.chan_offset ^= 8;
    // Must stay last, as the CRC covers all the bytes set above from byte 3 on.
    add_crc();
}

void feed_stream(const uint8_t *bytes, int count) {
    for (int i = 0; i < count; i++) FRSKY_ParseSportByte(bytes[i], option(OPT_AD2GAIN));
}

// One downlink frame: link values, then the Smart Port bytes in sequence order.
void frsky_check_telemetry(const uint8_t *p, int len) {
    if (len != DOWNLINK_SIZE || p[0] != 0x0E || p[1] != static_cast<uint8_t>(fx.fixed_id) ||
        p[2] != static_cast<uint8_t>(fx.fixed_id >> 8))
        return;
    if (crc(&p[3], 10) != (p[13] << 8 | p[14])) return;

    // The top bit decides what the byte means, so RSSI and receiver voltage arrive in different
    // frames.
    if (p[4] & 0x80)
        FRSKY_SetTelemetry(TLM_FRSKY_RSSI, p[4] & 0x7F);
    else
        FRSKY_SetTelemetry(TLM_FRSKY_VOLT1, p[4] * 10);
    FRSKY_SetTelemetry(TLM_FRSKY_LQI, p[16] & 0x7F);
    FRSKY_SetTelemetry(TLM_FRSKY_LRSSI, static_cast<int8_t>(p[15]) / 2 - 70);

    uint8_t seq = p[5];
    uint8_t count = p[6];
    // An 8 in either nibble restarts the stream. The low two bits of 8 are 0, so frame 0 is
    // expected next.
    if ((seq & 0x0F) == 8 || (seq >> 4) == 8) {
        fx.seq_rx_expected = 8;
        fx.seq_tx_send = 0;
        FRSKY_SportStreamRestart();
        return;
    }
    // Comparing two bits ignores the repeat mark, and the modulo clears it: a wanted value of 6
    // accepts frame 2 and becomes 3. A count above 6 still advances the number, but its bytes are
    // not used.
    if ((seq & 3) == (fx.seq_rx_expected & 3)) {
        fx.seq_rx_expected = (fx.seq_rx_expected + 1) % 4;
        if (count <= 6) feed_stream(&p[7], count);
        // Example: frame 1 is wanted but 2 arrives, so 5 is requested and 2 is saved. When 1
        // comes, it is fed first, then the saved 2, and 3 is wanted next.
        if (fx.telem_save_seq == fx.seq_rx_expected) {
            fx.seq_rx_expected = (fx.seq_rx_expected + 1) % 4;
            feed_stream(fx.telem_save_data, fx.telem_save_count);
        }
        fx.telem_save_seq = 0xFF;
        return;
    }
    fx.seq_rx_expected = static_cast<uint8_t>((fx.seq_rx_expected & 3) | 4);
    // Keep the frame that arrived one early until the missing one comes.
    if ((seq & 3) == ((fx.seq_rx_expected + 1) & 3) && count <= 6) {
        fx.telem_save_seq = seq & 3;
        fx.telem_save_count = count;
        std::memcpy(fx.telem_save_data, &p[7], count);
    }
}

// The desktop has no receiver: a recorded frame stands in, given this transmitter's ID and the
// CRC a receiver would have sent with it.
void simulate_downlink() {
    std::memcpy(fx.rx, telem_test[fx.telem_idx], DOWNLINK_SIZE);
    fx.rx[1] = static_cast<uint8_t>(fx.fixed_id);
    fx.rx[2] = static_cast<uint8_t>(fx.fixed_id >> 8);
    uint16_t c = crc(&fx.rx[3], 10);
    fx.rx[13] = static_cast<uint8_t>(c >> 8);
    fx.rx[14] = static_cast<uint8_t>(c);
    fx.telem_idx = static_cast<uint8_t>((fx.telem_idx + 1) % NUM_TELEM_TEST);
}

void receive() {
    // The top bit of this register is the chip's overflow flag, not part of the count.
    int len = CC2500_ReadReg(CC2500_REG_RXBYTES) & 0x7F;
    if (len > 0) {
        // The chip may hold more than the buffer does; a length other than 17 is then refused by
        // frsky_check_telemetry().
        if (len > PACKET_SIZE) len = PACKET_SIZE;
        CC2500_ReadData(fx.rx, static_cast<uint8_t>(len));
    } else {
        simulate_downlink();
        len = DOWNLINK_SIZE;
    }
    frsky_check_telemetry(fx.rx, len);
}

void send_packet() {
    CC2500_Strobe(CC2500_SIDLE);
    // The first byte does not count itself: 0x1D sends 30 bytes and 0x20 sends 33.
    CC2500_WriteData(fx.packet, static_cast<uint8_t>(fx.packet[0] + 1));
}

// Timer callback: it does one step and returns the time in µs until the next. A data cycle is
// send, switch to receive, listen and read.
uint16_t frskyx_cb() {
    switch (fx.state) {
        default:  // BIND .. BIND + 49
            set_start(BIND_INDEX);
            CC2500_SetPower(Model.tx_power);
            CC2500_Strobe(CC2500_SFRX);
            frskyX_build_bind_packet();
            send_packet();
            fx.state++;
            return BIND_PERIOD_US;
        case BIND_DONE:
            PROTOCOL_SetBindState(0);
            initialize_data(false);
            fx.channr = 0;
            fx.state = DATA_SEND;
            return BIND_DONE_US;
        case DATA_SEND: {
            // The fine tuning is read again for every packet, so the user can adjust it while the
            // link runs.
            uint8_t fine = static_cast<uint8_t>(option(OPT_FREQ_FINE));
            if (fine != fx.fine) {
                fx.fine = fine;
                CC2500_WriteReg(CC2500_REG_FSCTRL0, fine);
            }
            CC2500_SetTxRxMode(RADIO_TX);
            set_start(fx.channr);
            CC2500_SetPower(Model.tx_power);
            CC2500_Strobe(CC2500_SFRX);
            frskyX_data_frame();
            send_packet();
            // Moved on only after the packet is built, since the packet names the hop it is sent
            // on. With a step of 23, hop 10 is followed by 33 and then by 56 % 47 = 9.
            fx.channr = static_cast<uint8_t>((fx.channr + fx.chanskip) % NUM_HOPS);
            fx.state = DATA_RX_MODE;
            return SEND_US;
        }
        // fx.channr already points to the next hop, but the chip is not retuned here, so it
        // listens on the channel it has just sent on.
        case DATA_RX_MODE:
            CC2500_SetTxRxMode(RADIO_RX);
            CC2500_Strobe(CC2500_SIDLE);
            fx.state = DATA_RX_ON;
            return RX_MODE_US;
        case DATA_RX_ON:
            CC2500_Strobe(CC2500_SRX);
            fx.state = DATA_RX_READ;
            return RX_ON_US;
        case DATA_RX_READ:
            receive();
            if (fx.seq_tx_send != 8) fx.seq_tx_send = (fx.seq_tx_send + 1) % 4;
            fx.state = DATA_SEND;
            return RX_READ_US;
    }
}

// The hop step comes from a generator seeded with the transmitter ID; it is never 0, so that
// the receiver walks all 47 channels.
uint8_t draw_chanskip(uint32_t seed) {
    for (int tries = 0; tries < 256; tries++) {
        // The remainder is 0..46, and 0 is drawn again. As 47 is prime, every other step visits
        // all hops before repeating; the limit on tries keeps the loop finite.
        uint8_t skip = static_cast<uint8_t>((rand32_r(&seed, 0) & 0xFEFEFEFE) % NUM_HOPS);
        if (skip) return skip;
    }
    return 1;  // a generator stuck at 0
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    fx.fine = static_cast<uint8_t>(option(OPT_FREQ_FINE));
    // Set only here, so a change of format takes a new start to reach the packet length and the
    // chip's registers.
    fx.packet_size = option(OPT_FORMAT) == FORMAT_EU ? 33 : 30;
    uint32_t id = FRSKY_TxId();
    fx.fixed_id = static_cast<uint16_t>(id);

    fx.failsafe_count = 0;
    fx.chan_offset = fx.FS_flag = fx.failsafe_chan = 0;
    fx.channr = fx.chanskip = fx.ctr = 0;
    fx.seq_rx_expected = 0;
    fx.seq_tx_send = 8;
    fx.telem_save_seq = 0xFF;
    fx.telem_idx = 0;
    FRSKY_TelemetryStart();

    // Seeded with the ID alone, so the receiver meets the same step again after a restart.
    fx.chanskip = draw_chanskip(id);
    while ((fx.chanskip - fx.ctr) % 4) fx.ctr = (fx.ctr + 1) % 4;
    // Splits the step into a quotient and a remainder by 4 for packet bytes 5 and 4: a step of 23
    // gives ctr 3 and (23 - 3) >> 2 = 5, and 5 * 4 + 3 is 23 again.
    fx.counter_rst = static_cast<uint8_t>((fx.chanskip - fx.ctr) >> 2);

    // Resets the chip, so mode and address are set after it.
    frskyX_init();
    CC2500_SetTxRxMode(RADIO_TX);
    if (bind) {
        PROTOCOL_SetBindState(BIND_FOREVER);
        fx.state = BIND;
        initialize_data(true);
    } else {
        fx.state = DATA_SEND;
        initialize_data(false);
    }
    CLOCK_StartTimer(START_DELAY_US, frskyx_cb);
}
}  // namespace

intptr_t FRSKYX_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        // The reset doubles as the probe for the chip: 1 if it answered, -1 if not.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        case PCMD_TELEM_RESET: FRSKY_TelemetryReset(); return 0;
        default: return PROTOCOL_RowAnswer(PROTOCOL_FRSKYX, cmd);
    }
}
