// Frsky-V8, the one-way FrSky protocol on the CC2500 for the oldest receivers: 8 channels, four
// per packet, in a cycle of five packets each on the next channel of a pseudo-random sequence
// over 50 channels; a CRC seeded from the transmitter ID lets a receiver hear only its own.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/frsky_common.h"
#include "protocol/protocol.h"
#include "protocol/spi/cc2500.h"

namespace {

enum Option { OPT_FREQ_FINE, OPT_FREQ_COARSE };

constexpr int NUM_CHANNELS = 8;
constexpr int PACKET_SIZE = 15;
constexpr int NUM_HOPS = 50;
constexpr uint32_t BIND_FOREVER = 0xFFFFFFFF;
constexpr uint16_t CHANNEL_CENTRE = 2250;

// The 200 bind packets at 53460 µs each take about 10.7 s, after which binding ends by itself.
enum State : uint32_t {
    BIND = 0,  // 0..199
    BIND_DONE = 200,
    DATA_FIRST = 201,
    DATA_LAST = 205,
};
constexpr uint16_t BIND_US = 53460;
constexpr uint16_t DATA_US = 9006;
constexpr uint32_t START_DELAY_US = 10000;

constexpr uint8_t COARSE_BASE = 99;

// clang-format off
constexpr uint8_t regs_before_fine[][2] = {
    {0x17, 0x0C}, {0x18, 0x18}, {0x06, 0xFF}, {0x07, 0x04}, {0x08, 0x05}, {0x3E, 0xFE},
    {0x0B, 0x08},
};
// The tables are split around the two registers set by the tuning options, which frsky_init writes
// in between.
constexpr uint8_t regs_between[][2] = {{0x0D, 0x5C}, {0x0E, 0x58}};
constexpr uint8_t regs_after_coarse[][2] = {
    {0x10, 0xAA}, {0x11, 0x10}, {0x12, 0x93}, {0x13, 0x23}, {0x14, 0x7A}, {0x15, 0x41},
    {0x19, 0x16}, {0x1A, 0x6C}, {0x1B, 0x43}, {0x1C, 0x40}, {0x1D, 0x91}, {0x21, 0x56},
    {0x22, 0x10}, {0x23, 0xA9}, {0x24, 0x0A}, {0x25, 0x00}, {0x26, 0x11}, {0x29, 0x59},
    {0x2C, 0x88}, {0x2D, 0x31}, {0x2E, 0x0B}, {0x03, 0x07}, {0x09, 0x00},
};
// clang-format on

struct Frsky1WayState {
    uint8_t packet[PACKET_SIZE];
    uint32_t state;
    uint32_t fixed_id;  // 15 bits
    uint8_t crc;
    uint32_t seed;
    uint8_t fine, course;
};
Frsky1WayState fv;

template <size_t N>
void write_regs(const uint8_t (&regs)[N][2]) {
    for (const auto &r : regs) CC2500_WriteReg(r[0], r[1]);
}

uint8_t crc8(uint8_t start, const uint8_t *data, int len) {
    uint8_t crc = start;
    for (int i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The start value is bit-reversed, 0x6B to 0xD6, and the bytes are then taken lowest bit first.
// crc8 works highest bit first, so the two are not interchangeable.
uint8_t crc8_le(uint8_t start, const uint8_t *data, int len) {
    uint8_t crc = 0;
    for (int bit = 0; bit < 8; bit++)
        if (start & (1 << bit)) crc |= static_cast<uint8_t>(0x80 >> bit);
    for (int i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >> 1) ^ 0x83 : crc >> 1;
    }
    return crc;
}

void get_tx_id() {
    fv.fixed_id = FRSKY_TxId() & 0x7FFF;
    const uint8_t id[2] = {static_cast<uint8_t>(fv.fixed_id >> 8),
                           static_cast<uint8_t>(fv.fixed_id)};
    fv.crc = crc8_le(0x6B, id, 2);
}

// The subtraction wraps within a byte: an option of 99 gives 0, an option of 0 gives 157.
uint8_t coarse_reg() { return static_cast<uint8_t>(fv.course - COARSE_BASE); }

void frsky_init() {
    CC2500_Reset();
    write_regs(regs_before_fine);
    CC2500_WriteReg(CC2500_REG_FSCTRL0, fv.fine);
    write_regs(regs_between);
    CC2500_WriteReg(CC2500_REG_FREQ0, coarse_reg());
    write_regs(regs_after_coarse);
    CC2500_SetTxRxMode(RADIO_TX);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
}

// Indexes 0 to 49 give channels 6 to 251, which still fit the byte.
uint8_t hop_channel(unsigned index) { return static_cast<uint8_t>(index * 5 + 6); }

// The next channel of the sequence; the seed goes out in every data packet.
uint8_t calc_channel() {
    // From a seed of 1 the first step gives 170, index 170 % 50 = 20 and channel 106; the next
    // gives 28900, index 28 and channel 146. The seed must not start at 0, as it would stay there.
    fv.seed = fv.seed * 170 % 30323;
    return hop_channel((fv.seed & 0xFF) % NUM_HOPS);
}

void build_bind_packet_1way() {
    uint8_t *p = fv.packet;
    std::memset(p, 0, PACKET_SIZE);
    p[0] = 0x0E;
    p[1] = 0x03;
    p[2] = 0x01;
    p[3] = static_cast<uint8_t>(fv.fixed_id);
    p[4] = static_cast<uint8_t>(fv.fixed_id >> 8);
    // Ten packets cover the 50 channels, five in each, and the whole list goes out 20 times. State
    // 7 starts at index 35 and lists 181, 186, 191, 196 and 201.
    unsigned first = fv.state % 10 * 5;
    p[5] = static_cast<uint8_t>(first);
    for (unsigned i = 0; i < 5; i++) p[6 + i] = hop_channel(first + i);
    // A fixed start value, as a receiver being bound cannot know the ID-derived one yet.
    p[14] = crc8(0x93, p, 14);
}

uint16_t channel_value(int ch) {
    int count = Model.num_channels < NUM_CHANNELS ? Model.num_channels : NUM_CHANNELS;
    if (ch >= count) return CHANNEL_CENTRE;
    // An input of 10000 gives 2850 and -10000 gives 1650.
    int32_t value = Channels[ch] * 600 / 10000 + CHANNEL_CENTRE;
    return static_cast<uint16_t>(value < 0 ? 0 : value);
}

void build_data_packet_1way() {
    uint8_t *p = fv.packet;
    p[0] = 0x0E;
    p[1] = static_cast<uint8_t>(fv.fixed_id);
    p[2] = static_cast<uint8_t>(fv.fixed_id >> 8);
    p[3] = static_cast<uint8_t>(fv.seed);
    p[4] = static_cast<uint8_t>(fv.seed >> 8);
    // Channels 1..4, 5..8, 1..4, 5..8, 1..4.
    bool upper = fv.state == 202 || fv.state == 204;
    // The fifth packet carries channels 1..4 like the first, but with 0x00 here instead of 0x0F.
    p[5] = fv.state == DATA_LAST ? 0x00 : upper ? 0xF0 : 0x0F;
    for (int i = 0; i < 4; i++) {
        uint16_t v = channel_value((upper ? 4 : 0) + i);
        p[6 + 2 * i] = static_cast<uint8_t>(v);
        p[7 + 2 * i] = static_cast<uint8_t>(v >> 8);
    }
    p[14] = crc8(fv.crc, p, 14);
}

uint16_t data_step() {
    uint8_t channel = calc_channel();
    CC2500_Strobe(CC2500_SIDLE);
    uint8_t fine = static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_FINE]);
    uint8_t course = static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_COARSE]);
    if (fine != fv.fine || course != fv.course) {
        fv.fine = fine;
        fv.course = course;
        CC2500_WriteReg(CC2500_REG_FSCTRL0, fine);
        CC2500_WriteReg(CC2500_REG_FREQ0, coarse_reg());
    }
    CC2500_WriteReg(CC2500_REG_CHANNR, channel);
    build_data_packet_1way();
    // Power is refreshed once per five-packet cycle, about every 45 ms, while the tuning options
    // are compared before each data packet.
    if (fv.state == DATA_LAST) {
        CC2500_SetPower(Model.tx_power);
        fv.state = DATA_FIRST;
    } else {
        fv.state++;
    }
    CC2500_WriteData(fv.packet, PACKET_SIZE);
    return DATA_US;
}

uint16_t frsky_cb() {
    if (fv.state < BIND_DONE) {
        build_bind_packet_1way();
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_REG_CHANNR, 0);
        CC2500_WriteData(fv.packet, PACKET_SIZE);
        fv.state++;
        return BIND_US;
    }
    if (fv.state == BIND_DONE) {
        fv.state = DATA_FIRST;
        PROTOCOL_SetBindState(0);
    }
    return data_step();
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    fv.course = static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_COARSE]);
    fv.fine = static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_FINE]);
    get_tx_id();
    frsky_init();
    fv.seed = 1;
    if (bind) {
        PROTOCOL_SetBindState(BIND_FOREVER);
        fv.state = BIND;
    } else {
        fv.state = DATA_FIRST;
    }
    CLOCK_StartTimer(START_DELAY_US, frsky_cb);
}
}  // namespace

intptr_t FRSKY1WAY_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        // A module check takes the same path as a stop, so it also ends a running link.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_FRSKY1WAY, cmd);
    }
}
